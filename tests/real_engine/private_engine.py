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
import signal
import subprocess
import time

import private_runs
from private_runs import EngineError, is_running, read_link, read_process_start

FOLDER_PREFIX = "ssre."
SHIM_SOCKETS = pathlib.Path("/run/containerd/s")
START_SECONDS = 30
STOP_SECONDS = private_runs.STOP_SECONDS
ENGINE_PROGRAMS = ("setpriv", "unshare", "dockerd", "containerd", "containerd-shim-runc-v2")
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


def find_prerequisite_problem(programs=()):
    """Why a private engine cannot run here, or None. programs: further
    programs the caller needs (docker, docker-compose)."""
    return private_runs.find_prerequisite_problem("docker engine", REQUIRED_PROGRAMS, programs)


def find_run_processes(folder, marker):
    """The processes left of the run of marker (private_runs.find_run_processes)."""
    return private_runs.find_run_processes(folder, marker.get("netns"), marker.get("cgroup_parent"),
                                           ENGINE_PROGRAMS)


def list_shim_sockets(folder):
    """The sockets that containerd's shims keep in /run/containerd/s, one per
    container, named by a hash of the engine's containerd address, the
    namespace and the container ID. A killed shim leaves its socket behind."""
    address = str(pathlib.Path(folder) / "exec" / "containerd" / "containerd.sock")
    containers = pathlib.Path(folder) / "data" / "containers"
    ids = [p.name for p in containers.iterdir()] if containers.is_dir() else []
    return [SHIM_SOCKETS / hashlib.sha256(os.path.join(address, "moby", i).encode()).hexdigest() for i in ids]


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
    marker = private_runs.read_marker(folder) or {}
    problems = []
    socket = folder / "sock"
    docker = marker.get("docker")
    dockerd_pid = marker.get("dockerd_pid", 0)
    dockerd_start = marker.get("dockerd_start")
    if docker and socket.exists() and is_running(dockerd_pid, dockerd_start):
        # Swarm tasks come back when removed; leaving the swarm ends them.
        run_docker(docker, socket, ["swarm", "leave", "--force"], 30)
        listing = run_docker(docker, socket, ["ps", "-aq"], 30)
        ids = listing.stdout.split() if listing and listing.returncode == 0 else []
        if ids:
            run_docker(docker, socket, ["rm", "-f", *ids], 60)
    if is_running(dockerd_pid, dockerd_start):
        os.kill(dockerd_pid, signal.SIGTERM)
        if not private_runs.wait_for_end(dockerd_pid, dockerd_start, STOP_SECONDS):
            problems.append("dockerd %d did not stop on SIGTERM within %d s" % (dockerd_pid, STOP_SECONDS))
    problems += private_runs.end_run_processes(folder, marker, ENGINE_PROGRAMS)
    # The shims' sockets are named after the containers the folder lists.
    for socket_path in list_shim_sockets(folder):
        socket_path.unlink(missing_ok=True)
    return problems + private_runs.remove_run_leftovers(folder, marker.get("cgroup_parent"))


def sweep_abandoned_runs():
    """Stops the engines whose owner process has died (a killed test run).
    Returns the problems met; runs whose owner lives are left alone."""
    return private_runs.sweep_abandoned_runs(FOLDER_PREFIX, stop_run)


class PrivateEngine(private_runs.PrivateRun):
    """One private engine. Use as a context manager, or call start() and stop()."""

    FOLDER_PREFIX = FOLDER_PREFIX

    def __init__(self, docker):
        super().__init__()
        self.docker = docker
        self.process = None
        self.dockerd_pid = None

    @property
    def socket(self):
        return self.folder / "sock"

    def start(self):
        cgroup_parent = self.create_folder(stop_run, docker=self.docker)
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
        self._wait_until_ready()
        return self

    def _wait_until_ready(self):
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
                    self.update_marker(dockerd_pid=self.dockerd_pid,
                                       dockerd_start=read_process_start(self.dockerd_pid),
                                       netns=read_link("/proc/%d/ns/net" % self.dockerd_pid))
            if self.dockerd_pid and self.socket.exists():
                answer = run_docker(self.docker, self.socket, ["version", "--format", "{{.Server.Version}}"], 10)
                if answer and answer.returncode == 0:
                    self.server_version = answer.stdout.strip()
                    return
            if time.monotonic() > deadline:
                raise EngineError("dockerd did not answer within %d s: %s" % (START_SECONDS, self.read_log_tail()))
            time.sleep(0.1)

    def read_log_tail(self, name="dockerd.log", lines=5):
        return super().read_log_tail(name, lines)

    def _stop_run(self):
        problems = stop_run(self.folder)
        private_runs.wait_or_kill(self.process, STOP_SECONDS)
        return problems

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
