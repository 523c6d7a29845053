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
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "real_engine"))
import images  # noqa: E402
import private_podman  # noqa: E402
import private_runs  # noqa: E402
from leftover_checks import LeftoverAssertions, cgroup_folders  # noqa: E402

# An owner process: starts podman with a running container that holds a
# volume and a published port, prints the folder, then waits.
OWNER = r"""
import sys, time
sys.dont_write_bytecode = True
sys.path[:0] = sys.argv[1:3]
import images, private_podman, private_runs
private_runs.exit_cleanly_on_signals()
with private_podman.PrivatePodman() as podman:
    rootfs = podman.folder / "rootfs.tar"
    images.write_rootfs(rootfs)
    images.import_image(podman, rootfs, "owner/sleeper:1")
    podman.run(["run", "-d", "--name", "held", "-v", "state:/state", "-p", "127.0.0.1:18000:80",
                "owner/sleeper:1"])
    print(podman.folder, flush=True)
    time.sleep(600)
"""


class StoppedPodmanTest(LeftoverAssertions, unittest.TestCase):
    engine = private_podman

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
            self.assertEqual(private_runs.list_mounts_under(folder), [])
            # A run whose owner lives (this process) is left alone by a sweep.
            private_podman.sweep_abandoned_runs()
            self.assertTrue(private_runs.is_running(marker["holder_pid"], marker["holder_start"]))
            self.assertEqual(len(podman.run(["ps", "-q"]).stdout.split()), 1)
        finally:
            self.assertEqual(podman.stop(), [])
        self.assertNothingLeft(folder, marker)


class AbandonedRunTest(LeftoverAssertions, unittest.TestCase):
    engine = private_podman

    def start_owner(self):
        return super().start_owner(OWNER, str(HERE), str(HERE.parent / "real_engine"))

    def test_sigterm_to_the_owner_stops_its_podman(self):
        owner, folder = self.start_owner()
        marker = self.remember(folder)
        self.stop_owner_by_sigterm(owner)
        self.assertNothingLeft(folder, marker)

    def test_sweep_after_the_owner_and_all_below_it_were_killed(self):
        owner, folder = self.start_owner()
        marker = self.remember(folder)
        self.kill_owner_and_below(owner)
        self.assertNotEqual(self.find_run_processes(folder, marker), [],
                            "nothing was left to sweep; the test shows nothing")
        self.assertNotEqual(cgroup_folders(marker["cgroup_parent"]), [])
        self.assertEqual(private_podman.sweep_abandoned_runs(), [])
        self.assertNothingLeft(folder, marker)


def main():
    private_runs.exit_cleanly_on_signals()
    problem = private_podman.find_prerequisite_problem() or images.find_busybox_problem()
    if problem:
        private_runs.give_up(problem)
    program = unittest.main(exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
