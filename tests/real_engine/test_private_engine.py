#!/usr/bin/python3
"""The private engine leaves nothing behind: not when stopped, not when its
owner is stopped by SIGTERM, and not when its owner and everything it started
are killed outright (a ctest timeout): the next run's sweep removes the rest.
A run whose owner lives is never swept.

"Nothing" means: no process in the run's network namespace or cgroups or
naming its folder, nothing mounted under the folder, no folder, no cgroups,
no shim sockets.
"""

import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import images  # noqa: E402
import private_engine  # noqa: E402

DOCKER = None

# An owner process: starts an engine with a running container that holds a
# volume, a published port and a tmpfs, prints the folder, then waits.
OWNER = r"""
import pathlib, sys, time
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import images, private_engine
private_engine.exit_cleanly_on_signals()
with private_engine.PrivateEngine(sys.argv[2]) as engine:
    rootfs = engine.folder / "rootfs.tar"
    images.write_rootfs(rootfs)
    images.import_image(engine, rootfs, "owner/sleeper:1")
    engine.run(["run", "-d", "--name", "held", "-v", "state:/state", "-p", "127.0.0.1:18000:80",
                "--tmpfs", "/run", "owner/sleeper:1"])
    print(engine.folder, flush=True)
    time.sleep(600)
"""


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


def cgroup_folders(cgroup_parent):
    return [str(h / cgroup_parent) for h in pathlib.Path("/sys/fs/cgroup").iterdir() if (h / cgroup_parent).exists()]


class LeftoverAssertions:
    def remember(self, folder):
        marker = private_engine.read_marker(folder)
        self.assertIsNotNone(marker, "no marker in %s" % folder)
        self.assertTrue(marker.get("netns"), "the marker names no network namespace")
        return marker

    def assertNothingLeft(self, folder, marker):
        self.assertEqual(private_engine.find_run_processes(folder, marker["netns"], marker["cgroup_parent"]), [])
        self.assertEqual(private_engine.list_mounts_under(folder), [])
        self.assertFalse(pathlib.Path(folder).exists(), "%s is still there" % folder)
        self.assertEqual(cgroup_folders(marker["cgroup_parent"]), [])


class StoppedEngineTest(LeftoverAssertions, unittest.TestCase):
    def test_stop_removes_containers_mounts_processes_and_folder(self):
        engine = private_engine.PrivateEngine(DOCKER)
        try:
            engine.start()
            folder, marker = engine.folder, self.remember(engine.folder)
            self.assertEqual(os.readlink("/proc/%d/ns/net" % engine.dockerd_pid), marker["netns"])
            self.assertNotEqual(os.readlink("/proc/self/ns/net"), marker["netns"])
            rootfs = folder / "rootfs.tar"
            images.write_rootfs(rootfs)
            images.import_image(engine, rootfs, "fixture/sleeper:1")
            engine.run(["run", "-d", "--name", "held", "-v", "state:/state", "--tmpfs", "/run",
                        "-p", "127.0.0.1:18000:80", "fixture/sleeper:1"])
            self.assertNotEqual(private_engine.list_mounts_under(folder), [])
            # Only the engine's network namespace holds more than lo.
            links = subprocess.run(engine.in_namespace(["ip", "-o", "link"]), capture_output=True, text=True)
            self.assertIn("lo:", links.stdout)
            # A run whose owner lives (this process) is left alone by a sweep.
            private_engine.sweep_abandoned_runs()
            self.assertTrue(private_engine.is_alive(engine.dockerd_pid, marker["dockerd_start"]))
            self.assertEqual(len(engine.run(["ps", "-q"]).stdout.split()), 1)
        finally:
            self.assertEqual(engine.stop(), [])
        self.assertNothingLeft(folder, marker)


class AbandonedRunTest(LeftoverAssertions, unittest.TestCase):
    def start_owner(self):
        owner = subprocess.Popen([sys.executable, "-c", OWNER, str(HERE), DOCKER], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, start_new_session=True)
        line = owner.stdout.readline().strip()
        if not line:
            owner.kill()
            self.fail("the owner did not start its engine: %s" % owner.stderr.read())
        return owner, pathlib.Path(line)

    def test_sigterm_to_the_owner_stops_its_engine(self):
        owner, folder = self.start_owner()
        marker = self.remember(folder)
        owner.send_signal(signal.SIGTERM)
        self.assertEqual(owner.wait(timeout=60), 128 + signal.SIGTERM)
        owner.stdout.close()
        owner.stderr.close()
        self.assertNothingLeft(folder, marker)

    def test_sweep_after_the_owner_and_all_it_started_were_killed(self):
        owner, folder = self.start_owner()
        marker = self.remember(folder)
        # What a ctest timeout does: SIGKILL to the test and every process below it.
        for pid in descendants(owner.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        owner.wait()
        owner.stdout.close()
        owner.stderr.close()
        left = private_engine.find_run_processes(folder, marker["netns"], marker["cgroup_parent"])
        self.assertNotEqual(left, [], "nothing was left to sweep; the test shows nothing")
        self.assertNotEqual(private_engine.list_mounts_under(folder), [])
        sockets = private_engine.list_shim_sockets(folder)
        self.assertTrue(any(s.exists() for s in sockets), "no shim socket among %s" % sockets)
        self.assertEqual(private_engine.sweep_abandoned_runs(), [])
        self.assertNothingLeft(folder, marker)
        self.assertEqual([s for s in sockets if s.exists()], [])


def main():
    global DOCKER
    private_engine.exit_cleanly_on_signals()
    problem = images.find_prerequisite_problem(("docker",))
    if problem:
        private_engine.give_up(problem)
    DOCKER = shutil.which("docker")
    program = unittest.main(exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
