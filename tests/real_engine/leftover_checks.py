"""What the fixture tests of both private engines (dockerd here, podman in
tests/real_podman) assert after a run: nothing of it is left. "Nothing"
means: no process in the run's network namespace or cgroups or naming its
folder, nothing mounted under the folder, no folder, no cgroup folders of
the run in any hierarchy. With the owner processes those tests start and
stop, by SIGTERM or by killing them and all below them."""

import os
import pathlib
import signal
import subprocess
import sys

import private_runs


def descendants(pid):
    """pid and every process below it, parents first."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = pathlib.Path("/proc/%s/stat" % entry).read_text()
            except OSError:
                continue
            children.setdefault(int(stat[stat.rindex(")") + 2:].split()[1]), []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        current = queue.pop(0)
        found.append(current)
        queue += children.get(current, [])
    return found


def describe(pid):
    """A process's state and command line, for a failure's message."""
    try:
        stat = pathlib.Path("/proc/%d/stat" % pid).read_text()
        command = pathlib.Path("/proc/%d/cmdline" % pid).read_bytes().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return "%d (gone)" % pid
    return "%d %s %s" % (pid, stat[stat.rindex(")") + 2:].split()[0], command)


def cgroup_folders(cgroup_parent):
    return [str(path) for path in private_runs.list_cgroup_folders(cgroup_parent)]


class LeftoverAssertions:
    """For a unittest.TestCase whose class names engine (the module with
    find_run_processes(folder, marker))."""

    engine = None

    def find_run_processes(self, folder, marker):
        return self.engine.find_run_processes(folder, marker)

    def remember(self, folder):
        marker = private_runs.read_marker(folder)
        self.assertIsNotNone(marker, "no marker in %s" % folder)
        self.assertTrue(marker.get("netns"), "the marker names no network namespace")
        return marker

    def assertNothingLeft(self, folder, marker):
        left = self.find_run_processes(folder, marker)
        self.assertEqual(left, [], [describe(pid) for pid in left])
        self.assertEqual(private_runs.list_mounts_under(folder), [])
        self.assertFalse(pathlib.Path(folder).exists(), "%s is still there" % folder)
        self.assertEqual(cgroup_folders(marker["cgroup_parent"]), [])

    def start_owner(self, script, *args):
        """Runs the Python script (with args) that starts an engine and prints
        its folder; the owner process and that folder."""
        owner = subprocess.Popen([sys.executable, "-c", script, *args], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, start_new_session=True)
        line = owner.stdout.readline().strip()
        if not line:
            owner.kill()
            self.fail("the owner did not start its engine: %s" % owner.stderr.read())
        return owner, pathlib.Path(line)

    def stop_owner_by_sigterm(self, owner):
        owner.send_signal(signal.SIGTERM)
        self.assertEqual(owner.wait(timeout=60), 128 + signal.SIGTERM)
        owner.stdout.close()
        owner.stderr.close()

    def kill_owner_and_below(self, owner):
        """What a ctest timeout does: SIGKILL to the test and every process below it."""
        for pid in descendants(owner.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        owner.wait()
        owner.stdout.close()
        owner.stderr.close()
