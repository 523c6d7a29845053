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
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "real_engine"))
import private_engine  # noqa: E402
from private_engine import EngineError, give_up, is_alive, read_process_start  # noqa: E402,F401

FOLDER_BASE = pathlib.Path("/tmp")  # short: unix socket paths hold at most 107 bytes
FOLDER_PREFIX = "sspm."
START_SECONDS = 30
STOP_SECONDS = 20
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


def find_missing_programs():
    path = os.environ.get("PATH", "") + ":/usr/sbin:/sbin:/usr/bin:/bin:" + HELPER_FOLDERS
    return ["%s (%s)" % (program, package) for program, package in REQUIRED_PROGRAMS.items()
            if shutil.which(program, path=path) is None]


def find_prerequisite_problem(programs=()):
    """Why a private podman cannot run here, or None. programs: further
    programs the caller needs, as paths or names on PATH."""
    if os.geteuid() != 0:
        return "a private podman needs root"
    missing = find_missing_programs() + [p for p in programs if shutil.which(p) is None]
    if missing:
        return "not installed: " + ", ".join(missing)
    if not list_cgroup_hierarchies():
        return "no cgroup hierarchy is mounted"
    return None


def list_cgroup_hierarchies():
    """The mount points of the cgroup hierarchies: the v1 ones and the v2 one
    (on a machine with v2 alone, /sys/fs/cgroup itself)."""
    points = set()
    with open("/proc/self/mountinfo") as mountinfo:
        for line in mountinfo:
            fields = line.split()
            kind = fields[fields.index("-") + 1]
            if kind in ("cgroup", "cgroup2"):
                points.add(private_engine.decode_mount_path(fields[4]))
    return sorted(points)


def is_running(pid, start):
    """True while the process lives; a zombie (our own child not yet waited for) has ended."""
    if not is_alive(pid, start):
        return False
    try:
        stat = pathlib.Path("/proc/%d/stat" % pid).read_text()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2:].split()[0] != "Z"


def wait_for_end(pid, start, seconds):
    deadline = time.monotonic() + seconds
    while is_running(pid, start):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def list_cgroup_folders(cgroup_parent):
    """The run's cgroup folders, one per hierarchy that has one."""
    if not cgroup_parent:
        return []
    return [pathlib.Path(h) / cgroup_parent for h in list_cgroup_hierarchies()
            if (pathlib.Path(h) / cgroup_parent).is_dir()]


def remove_cgroups(cgroup_parent):
    """The run's cgroup folders in every hierarchy, children first (only empty ones go)."""
    for top in list_cgroup_folders(cgroup_parent):
        for path, _, _ in sorted(os.walk(top), key=lambda t: t[0].count("/"), reverse=True):
            try:
                os.rmdir(path)
            except OSError:
                pass


def stop_run(folder):
    """Removes everything a run started under folder; the problems left."""
    folder = pathlib.Path(folder)
    marker = private_engine.read_marker(folder) or {}
    netns = marker.get("netns")
    cgroup_parent = marker.get("cgroup_parent")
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
            if not wait_for_end(pid, start, STOP_SECONDS):
                problems.append("process %d did not stop within %d s" % (pid, STOP_SECONDS))
    stubborn = private_engine.kill_run_processes(folder, netns, cgroup_parent, PODMAN_PROGRAMS)
    if stubborn:
        problems.append("processes that would not end: %s" % stubborn)
    for point in private_engine.list_mounts_under(folder):
        if subprocess.run(["umount", point], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", point], capture_output=True)
    remove_cgroups(cgroup_parent)
    left_cgroups = list_cgroup_folders(cgroup_parent)
    if left_cgroups:
        problems.append("cgroups left: %s" % ", ".join(map(str, left_cgroups)))
    left = private_engine.list_mounts_under(folder)
    if left:
        problems.append("still mounted: %s" % ", ".join(left))
    elif folder.exists():
        shutil.rmtree(folder, ignore_errors=True)
        if folder.exists():
            problems.append("could not remove %s" % folder)
    return problems


def list_run_folders():
    return sorted(p for p in FOLDER_BASE.glob(FOLDER_PREFIX + "*") if (p / private_engine.MARKER).is_file())


def sweep_abandoned_runs():
    """Stops the runs whose owner process has died; runs whose owner lives are left alone."""
    problems = []
    for folder in list_run_folders():
        marker = private_engine.read_marker(folder) or {}
        if is_alive(marker.get("owner_pid", 0), marker.get("owner_start")):
            continue
        problems += ["%s: %s" % (folder, p) for p in stop_run(folder)]
    return problems


class PrivatePodman:
    """One private podman with its API service. Use as a context manager, or
    call start() and stop()."""

    def __init__(self, docker_client=None):
        self.docker = docker_client  # the docker client that talks to the socket
        self.folder = None
        self.holder = None
        self.service = None
        self.marker = {}

    @property
    def socket(self):
        return self.folder / "podman.sock"

    @property
    def docker_host(self):
        return "unix://%s" % self.socket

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
        for problem in sweep_abandoned_runs():
            print("sweeping an earlier run: %s" % problem)
        self.folder = pathlib.Path(os.path.realpath(tempfile.mkdtemp(prefix=FOLDER_PREFIX, dir=FOLDER_BASE)))
        cgroup_parent = "stackshot-" + self.folder.name
        self.marker = {"owner_pid": os.getpid(), "owner_start": read_process_start(os.getpid()),
                       "cgroup_parent": cgroup_parent}
        private_engine.write_marker(self.folder, self.marker)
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
        self.marker.update(holder_pid=self.holder.pid, holder_start=read_process_start(self.holder.pid))
        private_engine.write_marker(self.folder, self.marker)
        self._wait_for_holder()
        self.marker.update(netns=private_engine.read_link("/proc/%d/ns/net" % self.holder_pid),
                           podman=self.podman_command())
        private_engine.write_marker(self.folder, self.marker)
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
        self.marker.update(service_pid=self.service.pid, service_start=read_process_start(self.service.pid))
        private_engine.write_marker(self.folder, self.marker)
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

    def read_log_tail(self, name, lines=5):
        try:
            text = (self.folder / name).read_text(errors="replace")
        except OSError:
            return "(no log)"
        return " | ".join(text.strip().splitlines()[-lines:])

    def read_errors(self, lines=3):
        """The service's last error lines, for a failure's message."""
        try:
            text = (self.folder / "service.log").read_text(errors="replace")
        except OSError:
            return []
        return [line for line in text.splitlines() if "level=error" in line][-lines:]

    def stop(self):
        """Stops podman and removes its folder; the problems left, if any."""
        if self.folder is None:
            return []
        previous = {s: signal.signal(s, signal.SIG_IGN) for s in private_engine.TERMINATING_SIGNALS}
        try:
            problems = stop_run(self.folder)
            for process in (self.service, self.holder):
                if process is not None:
                    try:
                        process.wait(timeout=STOP_SECONDS)
                    except subprocess.TimeoutExpired:
                        process.kill()
                        process.wait()
            self.folder = None
            return problems
        finally:
            for number, handler in previous.items():
                signal.signal(number, handler)

    def write_shim(self, path, before=""):
        """A `docker` at path that is this podman: the two lines a user of
        podman as docker would write. before: shell lines run first."""
        command = " ".join("'%s'" % part for part in self.podman_command())
        path.write_text("#!/bin/sh\n%sexec %s \"$@\"\n" % (before, command))
        path.chmod(0o755)
        return path

    def env(self, **extra):
        """The environment for a docker client or docker-compose on this podman's socket only."""
        env = {"PATH": "/usr/bin:/bin", "HOME": str(self.folder / "docker-config"),
               "DOCKER_HOST": self.docker_host, "DOCKER_CONFIG": str(self.folder / "docker-config"),
               "LANG": "C.UTF-8"}
        env.update(extra)
        return env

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

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        for problem in self.stop():
            print("cleanup problem: %s" % problem)
