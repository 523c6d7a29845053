"""What the private engines of the test suites (dockerd here, podman in
tests/real_podman) have in common: a run folder under /tmp whose marker file
names the process that owns it, the steps that remove what a run left (its
processes, mounts, cgroup folders and folder), the sweep of the folders whose
owner died, and how a suite skips or fails when the machine cannot run one.

The marker is a JSON object. Every run writes owner_pid, owner_start and
cgroup_parent into it as soon as the folder exists, and netns once its
network namespace is known; the rest is the engine's own."""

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
MARKER = "stackshot-real-engine.json"
STOP_SECONDS = 20
SKIP_EXIT_STATUS = 77  # CTest's SKIP_RETURN_CODE
TERMINATING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
SYSTEM_PATH = "/usr/sbin:/sbin:/usr/bin:/bin"


class EngineError(Exception):
    """The engine could not be started or used."""


def exit_cleanly_on_signals():
    """Turns SIGTERM and SIGHUP (a ctest timeout, a closed terminal) into an
    exception like SIGINT's, so that the engine is stopped on the way out."""
    def leave(number, _frame):
        print("stopped by signal %d; cleaning up" % number, flush=True)
        raise SystemExit(128 + number)
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, leave)


def on_ci():
    return os.environ.get("CI", "").lower() == "true"


def give_up(reason):
    """Ends the process: skipped (77, for CTest) on a developer machine, failed on CI."""
    if on_ci():
        print("FAIL: %s (CI=true)" % reason, flush=True)
        sys.exit(1)
    print("SKIP: %s" % reason, flush=True)
    sys.exit(SKIP_EXIT_STATUS)


def find_missing_programs(required, extra_folders=""):
    """The programs of required (program -> Debian package) that are not
    installed, each with its package. extra_folders: where to look besides
    PATH and the system's folders."""
    path = os.environ.get("PATH", "") + ":" + SYSTEM_PATH + (":" + extra_folders if extra_folders else "")
    return ["%s (%s)" % (program, package) for program, package in required.items()
            if shutil.which(program, path=path) is None]


def find_prerequisite_problem(engine_name, required, programs=(), extra_folders=""):
    """Why a private engine_name cannot run here, or None. programs: further
    programs the caller needs, as paths or names on PATH."""
    if os.geteuid() != 0:
        return "a private %s needs root" % engine_name
    missing = find_missing_programs(required, extra_folders) + [p for p in programs if shutil.which(p) is None]
    if missing:
        return "not installed: " + ", ".join(missing)
    return None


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


def is_running(pid, start):
    """True while the process lives; a zombie (ended, not yet waited for) has ended."""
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


def read_link(path):
    try:
        return os.readlink(path)
    except OSError:
        return None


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


def list_cgroup_hierarchies(mount_table="/proc/self/mountinfo"):
    """The mount points of the cgroup hierarchies, read from the mount table:
    the v1 ones and the v2 one (on a machine with v2 alone, /sys/fs/cgroup
    itself, whose entries are cgroup folders, not hierarchies)."""
    points = set()
    with open(mount_table) as mountinfo:
        for line in mountinfo:
            fields = line.split()
            kind = fields[fields.index("-") + 1]
            if kind in ("cgroup", "cgroup2"):
                points.add(decode_mount_path(fields[4]))
    return sorted(points)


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


def find_run_processes(folder, netns, cgroup_parent, programs):
    """Processes that belong to the run: in its network namespace, in its
    cgroups (the containers), or one of the engine's programs started with
    the folder on its command line (for a run that died before its namespace
    was recorded). Zombies are left out: they hold nothing, and one whose
    parent died waits for the machine's init, which may be slow to reap it."""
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


def kill_run_processes(folder, netns, cgroup_parent, programs):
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


def end_run_processes(folder, marker, programs):
    """Kills what is left of the run of marker; the problems, if any."""
    stubborn = kill_run_processes(folder, marker.get("netns"), marker.get("cgroup_parent"), programs)
    return ["processes that would not end: %s" % stubborn] if stubborn else []


def remove_run_leftovers(folder, cgroup_parent):
    """Once the run's processes are gone: unmounts everything under folder,
    deepest first, removes the run's cgroup folders, then the folder, which
    goes only when nothing is mounted under it any more. The problems left."""
    folder = pathlib.Path(folder)
    problems = []
    for point in list_mounts_under(folder):
        if subprocess.run(["umount", point], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", point], capture_output=True)
    remove_cgroups(cgroup_parent)
    left_cgroups = list_cgroup_folders(cgroup_parent)
    if left_cgroups:
        problems.append("cgroups left: %s" % ", ".join(map(str, left_cgroups)))
    left = list_mounts_under(folder)
    if left:
        problems.append("still mounted: %s" % ", ".join(left))
    elif folder.exists():
        # Nothing is mounted below, so removing the tree cannot reach outside it.
        shutil.rmtree(folder, ignore_errors=True)
        if folder.exists():
            problems.append("could not remove %s" % folder)
    return problems


def read_marker(folder):
    try:
        return json.loads((pathlib.Path(folder) / MARKER).read_text())
    except (OSError, ValueError):
        return None


def write_marker(folder, marker):
    temporary = pathlib.Path(folder) / (MARKER + ".new")
    temporary.write_text(json.dumps(marker))
    os.replace(temporary, pathlib.Path(folder) / MARKER)


def list_run_folders(prefix):
    return sorted(p for p in FOLDER_BASE.glob(prefix + "*") if (p / MARKER).is_file())


def sweep_abandoned_runs(prefix, stop_run):
    """Stops, with stop_run, the runs in folders named prefix* whose owner
    process has died (a killed test run). Returns the problems met; runs
    whose owner lives are left alone."""
    problems = []
    for folder in list_run_folders(prefix):
        marker = read_marker(folder) or {}
        if is_alive(marker.get("owner_pid", 0), marker.get("owner_start")):
            continue
        problems += ["%s: %s" % (folder, p) for p in stop_run(folder)]
    return problems


def wait_or_kill(process, seconds=STOP_SECONDS):
    """Waits for a child of ours to end, SIGKILL after seconds."""
    if process is None:
        return
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class PrivateRun:
    """The part of a private engine that is the same for every engine: its
    folder and marker, the clients' environment, and a stop that a second
    interrupt cannot cut short. A subclass names FOLDER_PREFIX and socket,
    and implements _stop_run(), the removal of all it started. Use as a
    context manager, or call start() and stop()."""

    FOLDER_PREFIX = None

    def __init__(self):
        self.folder = None
        self.marker = {}

    @property
    def docker_host(self):
        return "unix://%s" % self.socket

    def create_folder(self, stop_run, **marker):
        """Sweeps the folders of dead owners, then makes this run's folder
        and its marker, which holds marker's entries too."""
        for problem in sweep_abandoned_runs(self.FOLDER_PREFIX, stop_run):
            print("sweeping an earlier run: %s" % problem)
        self.folder = pathlib.Path(os.path.realpath(tempfile.mkdtemp(prefix=self.FOLDER_PREFIX, dir=FOLDER_BASE)))
        self.marker = {"owner_pid": os.getpid(), "owner_start": read_process_start(os.getpid()),
                       **marker, "cgroup_parent": "stackshot-" + self.folder.name}
        write_marker(self.folder, self.marker)
        return self.marker["cgroup_parent"]

    def update_marker(self, **entries):
        self.marker.update(entries)
        write_marker(self.folder, self.marker)

    def read_log_tail(self, name, lines=5):
        try:
            text = (self.folder / name).read_text(errors="replace")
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
            problems = self._stop_run()
            self.folder = None
            return problems
        finally:
            for number, handler in previous.items():
                signal.signal(number, handler)

    def env(self, **extra):
        """The environment for a docker client or docker-compose of this engine only."""
        env = {"PATH": "/usr/bin:/bin", "HOME": str(self.folder / "docker-config"),
               "DOCKER_HOST": self.docker_host, "DOCKER_CONFIG": str(self.folder / "docker-config"),
               "LANG": "C.UTF-8"}
        env.update(extra)
        return env

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        for problem in self.stop():
            print("cleanup problem: %s" % problem)
