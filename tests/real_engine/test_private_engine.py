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
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import images  # noqa: E402
import private_engine  # noqa: E402
import private_runs  # noqa: E402
from leftover_checks import LeftoverAssertions  # noqa: E402

DOCKER = None

# An owner process: starts an engine with a running container that holds a
# volume, a published port and a tmpfs, prints the folder, then waits.
OWNER = r"""
import pathlib, sys, time
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import images, private_engine, private_runs
private_runs.exit_cleanly_on_signals()
with private_engine.PrivateEngine(sys.argv[2]) as engine:
    rootfs = engine.folder / "rootfs.tar"
    images.write_rootfs(rootfs)
    images.import_image(engine, rootfs, "owner/sleeper:1")
    engine.run(["run", "-d", "--name", "held", "-v", "state:/state", "-p", "127.0.0.1:18000:80",
                "--tmpfs", "/run", "owner/sleeper:1"])
    print(engine.folder, flush=True)
    time.sleep(600)
"""


# Lines of /proc/self/mountinfo: where the cgroup hierarchies are mounted.
V1_WITH_UNIFIED = """\
25 30 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw
31 25 0:26 / /sys/fs/cgroup ro,nosuid,nodev,noexec shared:9 - tmpfs tmpfs ro,mode=755
32 31 0:27 / /sys/fs/cgroup/unified rw,nosuid,nodev,noexec,relatime shared:10 - cgroup2 cgroup2 rw
33 31 0:28 / /sys/fs/cgroup/systemd rw,nosuid,nodev,noexec,relatime shared:11 - cgroup cgroup rw,xattr,name=systemd
36 31 0:31 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid,nodev,noexec,relatime shared:16 - cgroup cgroup rw,cpu,cpuacct
37 31 0:32 / /sys/fs/cgroup/memory rw,nosuid,nodev,noexec,relatime shared:17 - cgroup cgroup rw,memory
"""
V2_ONLY = """\
25 30 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw
31 25 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw,nsdelegate
40 30 0:40 / /tmp/cgroup\\040copy rw,relatime - cgroup2 cgroup2 rw
41 30 0:41 / /tmp/not-a-cgroup rw,relatime - tmpfs cgroup rw
"""


class CgroupHierarchiesTest(unittest.TestCase):
    def test_hierarchies_are_the_cgroup_mounts_of_the_mount_table(self):
        cases = [
            (V1_WITH_UNIFIED, ["/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/memory", "/sys/fs/cgroup/systemd",
                               "/sys/fs/cgroup/unified"]),
            # With v2 alone the hierarchy is /sys/fs/cgroup itself, not a folder below it.
            (V2_ONLY, ["/sys/fs/cgroup", "/tmp/cgroup copy"]),
        ]
        for table, wanted in cases:
            with self.subTest(wanted=wanted), tempfile.NamedTemporaryFile("w") as mount_table:
                mount_table.write(table)
                mount_table.flush()
                self.assertEqual(private_runs.list_cgroup_hierarchies(mount_table.name), wanted)


class StoppedEngineTest(LeftoverAssertions, unittest.TestCase):
    engine = private_engine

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
            self.assertNotEqual(private_runs.list_mounts_under(folder), [])
            # Only the engine's network namespace holds more than lo.
            links = subprocess.run(engine.in_namespace(["ip", "-o", "link"]), capture_output=True, text=True)
            self.assertIn("lo:", links.stdout)
            # A run whose owner lives (this process) is left alone by a sweep.
            private_engine.sweep_abandoned_runs()
            self.assertTrue(private_runs.is_alive(engine.dockerd_pid, marker["dockerd_start"]))
            self.assertEqual(len(engine.run(["ps", "-q"]).stdout.split()), 1)
        finally:
            self.assertEqual(engine.stop(), [])
        self.assertNothingLeft(folder, marker)


class AbandonedRunTest(LeftoverAssertions, unittest.TestCase):
    engine = private_engine

    def start_owner(self):
        return super().start_owner(OWNER, str(HERE), DOCKER)

    def test_sigterm_to_the_owner_stops_its_engine(self):
        owner, folder = self.start_owner()
        marker = self.remember(folder)
        self.stop_owner_by_sigterm(owner)
        self.assertNothingLeft(folder, marker)

    def test_sweep_after_the_owner_and_all_it_started_were_killed(self):
        owner, folder = self.start_owner()
        marker = self.remember(folder)
        self.kill_owner_and_below(owner)
        left = self.find_run_processes(folder, marker)
        self.assertNotEqual(left, [], "nothing was left to sweep; the test shows nothing")
        self.assertNotEqual(private_runs.list_mounts_under(folder), [])
        sockets = private_engine.list_shim_sockets(folder)
        self.assertTrue(any(s.exists() for s in sockets), "no shim socket among %s" % sockets)
        self.assertEqual(private_engine.sweep_abandoned_runs(), [])
        self.assertNothingLeft(folder, marker)
        self.assertEqual([s for s in sockets if s.exists()], [])


def main():
    global DOCKER
    private_runs.exit_cleanly_on_signals()
    problem = images.find_prerequisite_problem(("docker",))
    if problem:
        private_runs.give_up(problem)
    DOCKER = shutil.which("docker")
    program = unittest.main(exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
