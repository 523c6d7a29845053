"""A private podman for tests: rootful podman with its own storage, run and
temporary folders, configuration files and API socket, all in a short folder
under /tmp, inside a network and mount namespace of its own.

One holder process owns the namespaces (`unshare --net --mount`): it brings up
`lo`, mounts fresh tmpfs file systems on /dev/shm (podman's lock segment) and
/run (the containers' network namespaces; it also hides the machine's
systemd), and gives every cgroup hierarchy a folder of the run's own as its
root, so that everything podman creates in cgroups lands below that folder.
Every podman call, the API service included, enters the holder's namespaces
with nsenter. Nothing of it reaches the machine's network or its other
engines.

Stopping, and sweeping the folder of an owner that died, are the same steps:
remove the containers, stop the service and the holder by pid, kill what is
left of the run (processes in the holder's network namespace, in the run's
cgroups, or podman's programs naming the folder), unmount what is mounted
under the folder, remove the cgroup folders, then the folder."""

import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "real_engine"))
import private_runs  # noqa: E402
from private_runs import EngineError, is_running, read_process_start  # noqa: E402,F401

FOLDER_PREFIX = "sspm."
START_SECONDS = 30
STOP_SECONDS = private_runs.STOP_SECONDS
# Programs of a run that a sweep recognises by the folder on their command line.
PODMAN_PROGRAMS = ("podman", "conmon", "catatonit", "aardvark-dns", "netavark", "nsenter", "unshare",
                   "setpriv", "sh")
# Rootful podman asks for more open files and processes than a root without
# CAP_SYS_RESOURCE may set; runc then fails with "error setting rlimit".
DEFAULT_ULIMITS = ("nofile=20000:20000", "nproc=4096:4096")

# What the fixture needs from the machine, as program -> Debian package.
REQUIRED_PROGRAMS = {
    "podman": "podman",
    "conmon": "conmon",
    "netavark": "netavark",
    "aardvark-dns": "aardvark-dns",
    "runc": "runc",
    "iptables": "iptables",
    "unshare": "util-linux",
    "setpriv": "util-linux",
    "nsenter": "util-linux",
    "ip": "iproute2",
    "umount": "mount",
}
# The podman folders where these programs are looked for besides PATH.
HELPER_FOLDERS = "/usr/libexec/podman:/usr/lib/podman"

# The holder: after its setup it writes "ready" and waits until killed.
# $1 is the run folder, $2 the cgroup folder's name.
HOLDER_SCRIPT = r"""set -eu
folder="$1"; parent="$2"
ip link set lo up
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t tmpfs -o mode=755 tmpfs /run
mkdir -p "$folder/cgroup-binds"
# Every cgroup mount: the v1 hierarchies and the v2 one, wherever it is.
hierarchies=$(awk '{ for (i = 7; i < NF; i++) if ($i == "-") { if ($(i + 1) ~ /^cgroup2?$/) print $5; break } }' \
  /proc/self/mountinfo)
number=0
for hierarchy in $hierarchies; do
  number=$((number + 1))
  mkdir -p "$hierarchy/$parent"
  if [ -f "$hierarchy/cpuset.cpus" ]; then
    cat "$hierarchy/cpuset.cpus" > "$hierarchy/$parent/cpuset.cpus"
    cat "$hierarchy/cpuset.mems" > "$hierarchy/$parent/cpuset.mems"
  fi
  # On cgroup v2 the controllers reach podman's folders only when enabled below ours.
  if [ -f "$hierarchy/cgroup.subtree_control" ]; then
    for controller in $(cat "$hierarchy/cgroup.subtree_control"); do
      echo "+$controller" > "$hierarchy/$parent/cgroup.subtree_control"
    done
  fi
  # runc reads the first cgroup mount it finds: the hierarchy must be
  # replaced, not covered.
  mkdir -p "$folder/cgroup-binds/$number"
  mount --bind "$hierarchy/$parent" "$folder/cgroup-binds/$number"
  umount "$hierarchy"
  mount --move "$folder/cgroup-binds/$number" "$hierarchy"
done
# It waits on a pipe nobody writes to: a child such as sleep would outlive
# the holder's SIGKILL in its namespace.
mkfifo "$folder/holder-wait"
echo ready > "$folder/holder-ready"
while :; do read -r _ < "$folder/holder-wait" || :; done
"""


def find_prerequisite_problem(programs=()):
    """Why a private podman cannot run here, or None. programs: further
    programs the caller needs, as paths or names on PATH."""
    problem = private_runs.find_prerequisite_problem("podman", REQUIRED_PROGRAMS, programs, HELPER_FOLDERS)
    if problem is None and not private_runs.list_cgroup_hierarchies():
        return "no cgroup hierarchy is mounted"
    return problem


def find_run_processes(folder, marker):
    """The processes left of the run of marker (private_runs.find_run_processes)."""
    return private_runs.find_run_processes(folder, marker.get("netns"), marker.get("cgroup_parent"),
                                           PODMAN_PROGRAMS)


def stop_run(folder):
    """Removes everything a run started under folder; the problems left."""
    folder = pathlib.Path(folder)
    marker = private_runs.read_marker(folder) or {}
    problems = []
    holder = (marker.get("holder_pid", 0), marker.get("holder_start"))
    if is_running(*holder) and marker.get("podman"):
        podman = marker["podman"]
        try:
            subprocess.run([*podman, "rm", "--all", "--force", "--time", "0"], capture_output=True, timeout=60)
        except (OSError, subprocess.TimeoutExpired):
            problems.append("podman rm did not finish")
    service = (marker.get("service_pid", 0), marker.get("service_start"))
    for pid, start in (service, holder):
        if is_running(pid, start):
            os.kill(pid, signal.SIGTERM if (pid, start) == service else signal.SIGKILL)
            if not private_runs.wait_for_end(pid, start, STOP_SECONDS):
                problems.append("process %d did not stop within %d s" % (pid, STOP_SECONDS))
    problems += private_runs.end_run_processes(folder, marker, PODMAN_PROGRAMS)
    return problems + private_runs.remove_run_leftovers(folder, marker.get("cgroup_parent"))


def sweep_abandoned_runs():
    """Stops the runs whose owner process has died; runs whose owner lives are left alone."""
    return private_runs.sweep_abandoned_runs(FOLDER_PREFIX, stop_run)


class PrivatePodman(private_runs.PrivateRun):
    """One private podman with its API service. Use as a context manager, or
    call start() and stop()."""

    FOLDER_PREFIX = FOLDER_PREFIX

    def __init__(self, docker_client=None):
        super().__init__()
        self.docker = docker_client  # the docker client that talks to the socket
        self.holder = None
        self.service = None

    @property
    def socket(self):
        return self.folder / "podman.sock"

    def podman_command(self):
        """The command line that runs podman inside the run's namespaces, with its private folders."""
        folder = self.folder
        settings = ["CONTAINERS_CONF=%s" % (folder / "containers.conf"),
                    "CONTAINERS_STORAGE_CONF=%s" % (folder / "storage.conf"),
                    "CONTAINERS_REGISTRIES_CONF=%s" % (folder / "registries.conf"),
                    "DOCKER_CONFIG=%s" % (folder / "docker-config"), "HOME=%s" % (folder / "docker-config"),
                    "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "TMPDIR=%s" % (folder / "tmp")]
        return [shutil.which("nsenter"), "-t", str(self.holder_pid), "--net", "--mount", "--",
                shutil.which("env"), "-i", *settings, shutil.which("podman"),
                "--root", str(folder / "storage"), "--runroot", str(folder / "run"),
                "--tmpdir", str(folder / "tmp"), "--storage-driver", "vfs", "--cgroup-manager", "cgroupfs"]

    def write_configuration(self):
        folder = self.folder
        for name in ("storage", "run", "tmp", "networks", "docker-config", "volumes"):
            (folder / name).mkdir()
        (folder / "docker-config" / "config.json").write_text("{}\n")
        (folder / "containers.conf").write_text(
            "[containers]\n"
            "default_ulimits = [%s]\n"
            "\n[engine]\n"
            "cgroup_manager = \"cgroupfs\"\n"
            "events_logger = \"file\"\n"
            "events_logfile_path = \"%s\"\n"
            "tmp_dir = \"%s\"\n"
            "volume_path = \"%s\"\n"
            "\n[network]\n"
            "network_backend = \"netavark\"\n"
            "network_config_dir = \"%s\"\n"
            % (", ".join('"%s"' % u for u in DEFAULT_ULIMITS), folder / "events.log", folder / "tmp",
               folder / "volumes", folder / "networks"))
        (folder / "storage.conf").write_text(
            "[storage]\ndriver = \"vfs\"\ngraphroot = \"%s\"\nrunroot = \"%s\"\n"
            % (folder / "storage", folder / "run"))
        (folder / "registries.conf").write_text("unqualified-search-registries = []\n")
        (folder / "holder.sh").write_text(HOLDER_SCRIPT)

    def start(self):
        cgroup_parent = self.create_folder(stop_run)
        self.write_configuration()
        log = open(self.folder / "holder.log", "wb")
        # Should this process die without stopping the run, setpriv's death
        # signal ends the holder; the next run sweeps the rest.
        self.holder = subprocess.Popen(
            ["setpriv", "--pdeathsig", "KILL", "unshare", "--net", "--mount", "--propagation", "private",
             "sh", str(self.folder / "holder.sh"), str(self.folder), cgroup_parent],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True,
            env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"})
        log.close()
        # Without --fork, unshare becomes sh: the holder's pid is the one started here.
        self.holder_pid = self.holder.pid
        self.update_marker(holder_pid=self.holder.pid, holder_start=read_process_start(self.holder.pid))
        self._wait_for_holder()
        self.update_marker(netns=private_runs.read_link("/proc/%d/ns/net" % self.holder_pid),
                           podman=self.podman_command())
        self._start_service()
        return self

    def _wait_for_holder(self):
        deadline = time.monotonic() + START_SECONDS
        while not (self.folder / "holder-ready").exists():
            if self.holder.poll() is not None:
                raise EngineError("the namespace holder exited with status %s: %s"
                                  % (self.holder.returncode, self.read_log_tail("holder.log")))
            if time.monotonic() > deadline:
                raise EngineError("the namespace holder was not ready within %d s" % START_SECONDS)
            time.sleep(0.02)

    def _start_service(self):
        log = open(self.folder / "service.log", "wb")
        # Like the holder, the service ends with this process; what it
        # started is the next run's sweep's.
        self.service = subprocess.Popen(
            ["setpriv", "--pdeathsig", "KILL", *self.podman_command(), "system", "service", "--time", "0",
             self.docker_host],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        log.close()
        self.update_marker(service_pid=self.service.pid, service_start=read_process_start(self.service.pid))
        deadline = time.monotonic() + START_SECONDS
        while True:
            if self.service.poll() is not None:
                raise EngineError("podman system service exited with status %s: %s"
                                  % (self.service.returncode, self.read_log_tail("service.log")))
            if self.socket.exists():
                if self.docker is None:
                    return
                version = self.run_docker(["version", "--format", "{{.Server.Version}}"], check=False)
                if version.returncode == 0:
                    self.server_version = version.stdout.strip()
                    return
            if time.monotonic() > deadline:
                raise EngineError("podman's socket did not answer within %d s: %s"
                                  % (START_SECONDS, self.read_log_tail("service.log")))
            time.sleep(0.1)

    def read_errors(self, lines=3):
        """The service's last error lines, for a failure's message."""
        try:
            text = (self.folder / "service.log").read_text(errors="replace")
        except OSError:
            return []
        return [line for line in text.splitlines() if "level=error" in line][-lines:]

    def _stop_run(self):
        problems = stop_run(self.folder)
        for process in (self.service, self.holder):
            private_runs.wait_or_kill(process, STOP_SECONDS)
        return problems

    def write_shim(self, path, before=""):
        """A `docker` at path that is this podman: the two lines a user of
        podman as docker would write. before: shell lines run first."""
        command = " ".join("'%s'" % part for part in self.podman_command())
        path.write_text("#!/bin/sh\n%sexec %s \"$@\"\n" % (before, command))
        path.chmod(0o755)
        return path

    def run(self, args, check=True, timeout=120, input=None):
        """Runs podman ARGS inside the run; the completed process."""
        result = subprocess.run([*self.podman_command(), *args], capture_output=True, text=True,
                                timeout=timeout, input=input)
        if check and result.returncode != 0:
            raise EngineError("podman %s failed (%d): %s" % (" ".join(args), result.returncode,
                                                            result.stderr.strip()))
        return result

    def run_docker(self, args, check=True, timeout=120):
        """Runs the docker client ARGS on this podman's socket."""
        result = subprocess.run([self.docker, *args], env=self.env(), capture_output=True, text=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise EngineError("docker %s failed (%d): %s" % (" ".join(args), result.returncode,
                                                            result.stderr.strip()))
        return result
