"""A private Docker engine for tests: its own dockerd, with its data root, exec
root, pidfile and unix socket in a short folder under /tmp, inside a new
network namespace that holds only `lo`. Nothing of it is reachable from, or
reaches, the machine's network, and no other engine is ever talked to.

Every run folder holds a marker file naming the process that owns it. Stopping
an engine, and sweeping the folder of an owner that died without stopping its
engine, are the same steps: remove the containers, stop dockerd by its pid,
kill what is left of the run (processes in its network namespace or its
cgroups: containerd, shims, proxies, containers), unmount everything under the
folder, deepest first, then remove the folder and its cgroups."""

import hashlib
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FOLDER_BASE = pathlib.Path("/tmp")  # short: unix socket paths hold at most 107 bytes
FOLDER_PREFIX = "ssre."
MARKER = "stackshot-real-engine.json"
SHIM_SOCKETS = pathlib.Path("/run/containerd/s")
START_SECONDS = 30
STOP_SECONDS = 20
ENGINE_PROGRAMS = ("setpriv", "unshare", "dockerd", "containerd", "containerd-shim-runc-v2")
SKIP_EXIT_STATUS = 77  # CTest's SKIP_RETURN_CODE
# A second name for the engine's own runc, so that a container can ask for a
# runtime by a name that is not the default one.
EXTRA_RUNTIME = "stackshot-runc"

# What the fixture needs from the machine, as program -> Debian package.
REQUIRED_PROGRAMS = {
    "dockerd": "docker.io",
    "containerd": "containerd",
    "runc": "runc",
    "unshare": "util-linux",
    "setpriv": "util-linux",
    "nsenter": "util-linux",
    "ip": "iproute2",
    "umount": "mount",
}


TERMINATING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def exit_cleanly_on_signals():
    """Turns SIGTERM and SIGHUP (a ctest timeout, a closed terminal) into an
    exception like SIGINT's, so that the engine is stopped on the way out."""
    def leave(number, _frame):
        print("stopped by signal %d; cleaning up" % number, flush=True)
        raise SystemExit(128 + number)
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, leave)


class EngineError(Exception):
    """The engine could not be started or used."""


def find_missing_programs():
    """The programs of REQUIRED_PROGRAMS that are not installed, with their package."""
    path = os.environ.get("PATH", "") + ":/usr/sbin:/sbin:/usr/bin:/bin"
    return ["%s (%s)" % (program, package) for program, package in REQUIRED_PROGRAMS.items()
            if shutil.which(program, path=path) is None]


def on_ci():
    return os.environ.get("CI", "").lower() == "true"


def find_prerequisite_problem(programs=()):
    """Why a private engine cannot run here, or None. programs: further
    programs the caller needs (docker, docker-compose)."""
    if os.geteuid() != 0:
        return "a private docker engine needs root"
    missing = find_missing_programs() + [p for p in programs if shutil.which(p) is None]
    if missing:
        return "not installed: " + ", ".join(missing)
    return None


def give_up(reason):
    """Ends the process: skipped (77, for CTest) on a developer machine, failed on CI."""
    if on_ci():
        print("FAIL: %s (CI=true)" % reason, flush=True)
        sys.exit(1)
    print("SKIP: %s" % reason, flush=True)
    sys.exit(SKIP_EXIT_STATUS)


def read_process_start(pid):
    """The start time of a process in clock ticks since boot, None when it is gone."""
    try:
        stat = pathlib.Path("/proc/%d/stat" % pid).read_text()
    except (OSError, ValueError):
        return None
    # The command name (field 2) may hold blanks and parentheses; fields after it are plain.
    return int(stat[stat.rindex(")") + 2:].split()[19])


def is_alive(pid, start):
    return pid > 0 and start is not None and read_process_start(pid) == start


def decode_mount_path(field):
    """A mount point of /proc/self/mountinfo, whose blanks and such are octal escapes."""
    out, i = bytearray(), 0
    raw = field.encode()
    while i < len(raw):
        if raw[i] == 0x5C and i + 3 < len(raw) and raw[i + 1:i + 4].isdigit():
            out.append(int(raw[i + 1:i + 4], 8))
            i += 4
        else:
            out.append(raw[i])
            i += 1
    return out.decode(errors="surrogateescape")


def list_mounts_under(folder):
    """Mount points at or below folder, deepest first."""
    prefix = str(folder).rstrip("/") + "/"
    points = []
    with open("/proc/self/mountinfo") as mountinfo:
        for line in mountinfo:
            point = decode_mount_path(line.split()[4])
            if point == prefix[:-1] or point.startswith(prefix):
                points.append(point)
    # A later line may stack on an earlier one at the same point: undo in reverse.
    return sorted(reversed(points), key=lambda p: p.count("/"), reverse=True)


def read_link(path):
    try:
        return os.readlink(path)
    except OSError:
        return None


def find_run_processes(folder, netns, cgroup_parent, programs=ENGINE_PROGRAMS):
    """Processes that belong to the run: in its network namespace (everything
    from unshare on, the registry included), in its cgroups (the containers),
    or one of the engine's programs started with the folder on its command
    line (for a run that died before its namespace was recorded). Zombies
    are left out: they hold nothing, and one whose parent died waits for
    the machine's init, which may be slow to reap it."""
    own = os.getpid()
    needle = str(folder).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == own:
            continue
        base = "/proc/" + entry
        try:
            stat = pathlib.Path(base + "/stat").read_text()
            if stat[stat.rindex(")") + 2:].startswith("Z"):
                continue
            if netns and read_link(base + "/ns/net") == netns:
                found.append(int(entry))
                continue
            if cgroup_parent and ("/%s/" % cgroup_parent) in pathlib.Path(base + "/cgroup").read_text():
                found.append(int(entry))
                continue
            command = pathlib.Path(base + "/cmdline").read_bytes()
            program = os.path.basename(command.split(b"\0")[0]).decode(errors="replace")
            if program in programs and needle in command:
                found.append(int(entry))
        except OSError:
            continue  # gone meanwhile, or a kernel thread
    return found


def holds_run_process(folder, netns):
    """True when a process naming the folder on its command line lives in the
    namespace netns. A namespace's number is reused once the namespace is
    gone, so a recorded number says nothing without such a process."""
    needle = str(folder).encode()
    for entry in os.listdir("/proc"):
        if entry.isdigit() and read_link("/proc/%s/ns/net" % entry) == netns:
            try:
                if needle in pathlib.Path("/proc/%s/cmdline" % entry).read_bytes():
                    return True
            except OSError:
                continue
    return False


def kill_run_processes(folder, netns, cgroup_parent, programs=ENGINE_PROGRAMS):
    """SIGKILL until nothing of the run is left; the pids that would not go."""
    if netns and not holds_run_process(folder, netns):
        netns = None
    for _ in range(50):
        pids = find_run_processes(folder, netns, cgroup_parent, programs)
        if not pids:
            return []
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.1)
    return find_run_processes(folder, netns, cgroup_parent, programs)


def remove_cgroups(cgroup_parent):
    """The run's cgroup folders in every hierarchy, children first (only empty ones go)."""
    if not cgroup_parent:
        return
    for hierarchy in pathlib.Path("/sys/fs/cgroup").iterdir():
        top = hierarchy / cgroup_parent
        if not top.is_dir():
            continue
        for path, _, _ in sorted(os.walk(top), key=lambda t: t[0].count("/"), reverse=True):
            try:
                os.rmdir(path)
            except OSError:
                pass


def list_shim_sockets(folder):
    """The sockets that containerd's shims keep in /run/containerd/s, one per
    container, named by a hash of the engine's containerd address, the
    namespace and the container ID. A killed shim leaves its socket behind."""
    address = str(pathlib.Path(folder) / "exec" / "containerd" / "containerd.sock")
    containers = pathlib.Path(folder) / "data" / "containers"
    ids = [p.name for p in containers.iterdir()] if containers.is_dir() else []
    return [SHIM_SOCKETS / hashlib.sha256(os.path.join(address, "moby", i).encode()).hexdigest() for i in ids]


def wait_for_exit(pid, start, seconds):
    deadline = time.monotonic() + seconds
    while is_alive(pid, start):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def read_marker(folder):
    try:
        return json.loads((pathlib.Path(folder) / MARKER).read_text())
    except (OSError, ValueError):
        return None


def write_marker(folder, marker):
    temporary = pathlib.Path(folder) / (MARKER + ".new")
    temporary.write_text(json.dumps(marker))
    os.replace(temporary, pathlib.Path(folder) / MARKER)


def run_docker(docker, socket, args, timeout):
    env = {"PATH": "/usr/bin:/bin", "DOCKER_HOST": "unix://" + str(socket), "HOME": "/nonexistent",
           "DOCKER_CONFIG": str(pathlib.Path(socket).parent / "docker-config")}
    try:
        return subprocess.run([docker, *args], env=env, capture_output=True, text=True, timeout=timeout)
    except (OSError, subprocess.TimeoutExpired):
        return None


def stop_run(folder):
    """Removes everything a run started under folder. Returns the problems
    left (empty when all is gone); the folder is removed only when nothing is
    mounted under it any more."""
    folder = pathlib.Path(folder)
    marker = read_marker(folder) or {}
    netns = marker.get("netns")
    cgroup_parent = marker.get("cgroup_parent")
    problems = []
    socket = folder / "sock"
    docker = marker.get("docker")
    dockerd_pid = marker.get("dockerd_pid", 0)
    dockerd_start = marker.get("dockerd_start")
    if docker and socket.exists() and is_alive(dockerd_pid, dockerd_start):
        # Swarm tasks come back when removed; leaving the swarm ends them.
        run_docker(docker, socket, ["swarm", "leave", "--force"], 30)
        listing = run_docker(docker, socket, ["ps", "-aq"], 30)
        ids = listing.stdout.split() if listing and listing.returncode == 0 else []
        if ids:
            run_docker(docker, socket, ["rm", "-f", *ids], 60)
    if is_alive(dockerd_pid, dockerd_start):
        os.kill(dockerd_pid, signal.SIGTERM)
        if not wait_for_exit(dockerd_pid, dockerd_start, STOP_SECONDS):
            problems.append("dockerd %d did not stop on SIGTERM within %d s" % (dockerd_pid, STOP_SECONDS))
    stubborn = kill_run_processes(folder, netns, cgroup_parent)
    if stubborn:
        problems.append("processes that would not end: %s" % stubborn)
    for point in list_mounts_under(folder):
        if subprocess.run(["umount", point], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", point], capture_output=True)
    remove_cgroups(cgroup_parent)
    for socket_path in list_shim_sockets(folder):
        socket_path.unlink(missing_ok=True)
    left = list_mounts_under(folder)
    if left:
        problems.append("still mounted: %s" % ", ".join(left))
    elif folder.exists():
        # Nothing is mounted below, so removing the tree cannot reach outside it.
        shutil.rmtree(folder, ignore_errors=True)
        if folder.exists():
            problems.append("could not remove %s" % folder)
    return problems


def list_run_folders():
    return sorted(p for p in FOLDER_BASE.glob(FOLDER_PREFIX + "*") if (p / MARKER).is_file())


def sweep_abandoned_runs():
    """Stops the runs whose owner process has died (a killed test run).
    Returns the problems met; runs whose owner lives are left alone."""
    problems = []
    for folder in list_run_folders():
        marker = read_marker(folder) or {}
        if is_alive(marker.get("owner_pid", 0), marker.get("owner_start")):
            continue
        problems += ["%s: %s" % (folder, p) for p in stop_run(folder)]
    return problems


class PrivateEngine:
    """One private engine. Use as a context manager, or call start() and stop()."""

    def __init__(self, docker):
        self.docker = docker
        self.folder = None
        self.process = None
        self.dockerd_pid = None

    @property
    def socket(self):
        return self.folder / "sock"

    @property
    def docker_host(self):
        return "unix://%s" % self.socket

    def start(self):
        for problem in sweep_abandoned_runs():
            print("sweeping an earlier run: %s" % problem)
        self.folder = pathlib.Path(os.path.realpath(tempfile.mkdtemp(prefix=FOLDER_PREFIX, dir=FOLDER_BASE)))
        cgroup_parent = "stackshot-" + self.folder.name
        marker = {"owner_pid": os.getpid(), "owner_start": read_process_start(os.getpid()),
                  "docker": self.docker, "cgroup_parent": cgroup_parent}
        write_marker(self.folder, marker)
        (self.folder / "docker-config").mkdir()
        (self.folder / "daemon.json").write_text(json.dumps({"runtimes": {EXTRA_RUNTIME: {"path": "runc"}}}) + "\n")
        daemon = ["dockerd", "--config-file", str(self.folder / "daemon.json"),
                  "--data-root", str(self.folder / "data"), "--exec-root", str(self.folder / "exec"),
                  "--pidfile", str(self.folder / "pid"), "-H", self.docker_host,
                  "--iptables=false", "--ip-masq=false", "--ip-forward=false",
                  "--cgroup-parent", "/" + cgroup_parent, "--shutdown-timeout", "2"]
        script = 'ip link set lo up && exec "$@"'
        log = open(self.folder / "dockerd.log", "wb")
        # Should this process die without stopping the engine, setpriv's death
        # signal stops unshare, which stops dockerd; the next run sweeps the rest.
        # It is KILL: unshare --fork blocks SIGTERM while it waits for its child.
        self.process = subprocess.Popen(
            ["setpriv", "--pdeathsig", "KILL", "unshare", "--net", "--fork", "--kill-child=SIGTERM",
             "sh", "-c", script, "sh", *daemon],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True,
            env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": str(self.folder)})
        log.close()
        self._wait_until_ready(marker)
        return self

    def _wait_until_ready(self, marker):
        deadline = time.monotonic() + START_SECONDS
        pidfile = self.folder / "pid"
        while True:
            if self.process.poll() is not None:
                raise EngineError("dockerd exited with status %s: %s"
                                  % (self.process.returncode, self.read_log_tail()))
            if self.dockerd_pid is None and pidfile.is_file():
                text = pidfile.read_text().strip()
                if text.isdigit():
                    self.dockerd_pid = int(text)
                    marker["dockerd_pid"] = self.dockerd_pid
                    marker["dockerd_start"] = read_process_start(self.dockerd_pid)
                    marker["netns"] = read_link("/proc/%d/ns/net" % self.dockerd_pid)
                    write_marker(self.folder, marker)
            if self.dockerd_pid and self.socket.exists():
                answer = run_docker(self.docker, self.socket, ["version", "--format", "{{.Server.Version}}"], 10)
                if answer and answer.returncode == 0:
                    self.server_version = answer.stdout.strip()
                    return
            if time.monotonic() > deadline:
                raise EngineError("dockerd did not answer within %d s: %s" % (START_SECONDS, self.read_log_tail()))
            time.sleep(0.1)

    def read_log_tail(self, lines=5):
        try:
            text = (self.folder / "dockerd.log").read_text(errors="replace")
        except OSError:
            return "(no log)"
        return " | ".join(text.strip().splitlines()[-lines:])

    def stop(self):
        """Stops the engine and removes its folder; the problems left, if any."""
        if self.folder is None:
            return []
        # A second interrupt must not cut the cleanup short.
        previous = {s: signal.signal(s, signal.SIG_IGN) for s in TERMINATING_SIGNALS}
        try:
            return self._stop()
        finally:
            for number, handler in previous.items():
                signal.signal(number, handler)

    def _stop(self):
        problems = stop_run(self.folder)
        if self.process is not None:
            try:
                self.process.wait(timeout=STOP_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.folder = None
        return problems

    def env(self, **extra):
        """The environment for a docker or docker-compose client of this engine only."""
        env = {"PATH": "/usr/bin:/bin", "HOME": str(self.folder / "docker-config"),
               "DOCKER_HOST": self.docker_host, "DOCKER_CONFIG": str(self.folder / "docker-config"),
               "LANG": "C.UTF-8"}
        env.update(extra)
        return env

    def run(self, args, check=True, timeout=120, **extra_env):
        """Runs docker ARGS against this engine; the completed process."""
        result = subprocess.run([self.docker, *args], env=self.env(**extra_env), capture_output=True,
                                text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise EngineError("docker %s failed (%d): %s" % (" ".join(args), result.returncode,
                                                            result.stderr.strip()))
        return result

    def in_namespace(self, command):
        """command, run inside the engine's network namespace (for servers the engine must reach)."""
        return ["nsenter", "--net=/proc/%d/ns/net" % self.dockerd_pid, *command]

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        for problem in self.stop():
            print("cleanup problem: %s" % problem)
