#!/usr/bin/python3
"""The private podman leaves nothing behind: not when stopped, not when its
owner is stopped by SIGTERM, and not when its owner and everything below it
are killed outright (a ctest timeout): the next run's sweep removes the
rest. A run whose owner lives is never swept.

"Nothing" means: no process in the run's network namespace or cgroups or
naming its folder, nothing mounted under the folder, no folder, no cgroup
folders of the run in any hierarchy.
"""

import os
import pathlib
import signal
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "real_engine"))
import images  # noqa: E402
import private_engine  # noqa: E402
import private_podman  # noqa: E402
from test_private_engine import descendants  # noqa: E402

# An owner process: starts podman with a running container that holds a
# volume and a published port, prints the folder, then waits.
OWNER = r"""
import sys, time
sys.dont_write_bytecode = True
sys.path[:0] = sys.argv[1:3]
import images, private_engine, private_podman
private_engine.exit_cleanly_on_signals()
with private_podman.PrivatePodman() as podman:
    rootfs = podman.folder / "rootfs.tar"
    images.write_rootfs(rootfs)
    images.import_image(podman, rootfs, "owner/sleeper:1")
    podman.run(["run", "-d", "--name", "held", "-v", "state:/state", "-p", "127.0.0.1:18000:80",
                "owner/sleeper:1"])
    print(podman.folder, flush=True)
    time.sleep(600)
"""


def cgroup_folders(cgroup_parent):
    return [str(path) for path in private_podman.list_cgroup_folders(cgroup_parent)]


def describe(pid):
    """A process's state and command line, for a failure's message."""
    try:
        stat = pathlib.Path("/proc/%d/stat" % pid).read_text()
        command = pathlib.Path("/proc/%d/cmdline" % pid).read_bytes().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return "%d (gone)" % pid
    return "%d %s %s" % (pid, stat[stat.rindex(")") + 2:].split()[0], command)


def find_run_processes(folder, marker):
    return private_engine.find_run_processes(folder, marker["netns"], marker["cgroup_parent"],
                                             private_podman.PODMAN_PROGRAMS)


class LeftoverAssertions:
    def remember(self, folder):
        marker = private_engine.read_marker(folder)
        self.assertIsNotNone(marker, "no marker in %s" % folder)
        self.assertTrue(marker.get("netns"), "the marker names no network namespace")
        return marker

    def assertNothingLeft(self, folder, marker):
        left = find_run_processes(folder, marker)
        self.assertEqual(left, [], [describe(pid) for pid in left])
        self.assertEqual(private_engine.list_mounts_under(folder), [])
        self.assertFalse(pathlib.Path(folder).exists(), "%s is still there" % folder)
        self.assertEqual(cgroup_folders(marker["cgroup_parent"]), [])


class StoppedPodmanTest(LeftoverAssertions, unittest.TestCase):
    def test_stop_removes_containers_processes_cgroups_and_folder(self):
        podman = private_podman.PrivatePodman()
        try:
            podman.start()
            folder, marker = podman.folder, self.remember(podman.folder)
            self.assertNotEqual(os.readlink("/proc/self/ns/net"), marker["netns"])
            self.assertNotEqual(os.readlink("/proc/self/ns/mnt"),
                                os.readlink("/proc/%d/ns/mnt" % marker["holder_pid"]))
            rootfs = folder / "rootfs.tar"
            images.write_rootfs(rootfs)
            images.import_image(podman, rootfs, "fixture/sleeper:1")
            podman.run(["run", "-d", "--name", "held", "-v", "state:/state", "-p", "127.0.0.1:18000:80",
                        "fixture/sleeper:1"])
            # The container runs below the run's own cgroup folder, in every hierarchy.
            pid = podman.run(["inspect", "--format", "{{.State.Pid}}", "held"]).stdout.strip()
            cgroups = pathlib.Path("/proc/%s/cgroup" % pid).read_text().splitlines()
            self.assertTrue(cgroups and all(("/%s/" % marker["cgroup_parent"]) in line for line in cgroups),
                            cgroups)
            # The run's namespace holds nothing but lo.
            links = subprocess.run(["nsenter", "--net=/proc/%d/ns/net" % marker["holder_pid"], "ip", "-o", "link"],
                                   capture_output=True, text=True).stdout.splitlines()
            self.assertEqual([line.split(":")[1].strip() for line in links if "podman" not in line], ["lo"])
            # Nothing of it is mounted where the machine sees it.
            self.assertEqual(private_engine.list_mounts_under(folder), [])
            # A run whose owner lives (this process) is left alone by a sweep.
            private_podman.sweep_abandoned_runs()
            self.assertTrue(private_podman.is_running(marker["holder_pid"], marker["holder_start"]))
            self.assertEqual(len(podman.run(["ps", "-q"]).stdout.split()), 1)
        finally:
            self.assertEqual(podman.stop(), [])
        self.assertNothingLeft(folder, marker)


class AbandonedRunTest(LeftoverAssertions, unittest.TestCase):
    def start_owner(self):
        owner = subprocess.Popen([sys.executable, "-c", OWNER, str(HERE), str(HERE.parent / "real_engine")],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
        line = owner.stdout.readline().strip()
        if not line:
            owner.kill()
            self.fail("the owner did not start its podman: %s" % owner.stderr.read())
        return owner, pathlib.Path(line)

    def test_sigterm_to_the_owner_stops_its_podman(self):
        owner, folder = self.start_owner()
        marker = self.remember(folder)
        owner.send_signal(signal.SIGTERM)
        self.assertEqual(owner.wait(timeout=60), 128 + signal.SIGTERM)
        owner.stdout.close()
        owner.stderr.close()
        self.assertNothingLeft(folder, marker)

    def test_sweep_after_the_owner_and_all_below_it_were_killed(self):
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
        self.assertNotEqual(find_run_processes(folder, marker), [],
                            "nothing was left to sweep; the test shows nothing")
        self.assertNotEqual(cgroup_folders(marker["cgroup_parent"]), [])
        self.assertEqual(private_podman.sweep_abandoned_runs(), [])
        self.assertNothingLeft(folder, marker)


def main():
    private_engine.exit_cleanly_on_signals()
    problem = private_podman.find_prerequisite_problem()
    if problem is None and not images.is_static_executable(images.BUSYBOX):
        problem = "no static %s (busybox-static is not installed)" % images.BUSYBOX
    if problem:
        private_engine.give_up(problem)
    program = unittest.main(exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
