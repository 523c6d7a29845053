#!/usr/bin/python3
"""By-hand benchmark of stackshot against the fake engine and the real docker
client. Not part of CTest or CI: timings on shared machines are too noisy to
fail a build on.

For each size N it writes N running containers of one compose project as
fixtures, starts tests/engine/fake_engine.py on them, and measures

  - the listing (`stackshot`) and an export (`stackshot -s bench -o FILE`),
  - the docker calls alone: the very argument vectors a stackshot run gave
    docker (recorded through a wrapper in front of the client: `docker ps`,
    the batched `docker inspect`s and, for an export, the `docker image
    inspect` of the stack's images), run directly one after another; each
    repetition runs stackshot and these back to back, the order alternating,
    and the ratio is the median of the per-pair ratios,
  - the per-container sequence: that `docker ps` and one `docker inspect` per
    container in the form stackshot uses for a single container (for an
    export each followed by that container's image run), what one run per
    container costs,
  - the docker processes each stackshot run starts (from the engine's request
    log: every docker process begins with one HEAD /_ping),
  - stackshot's own peak resident memory (VmHWM read at its exit), and the
    maximum resident size /usr/bin/time reports, which includes the docker
    processes stackshot waits for.

    /usr/bin/python3 bench/run_bench.py --stackshot build/bench/src/stackshot
"""

import argparse
import copy
import ctypes
import datetime
import hashlib
import json
import os
import pathlib
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "engine"))
import harness  # noqa: E402  (the fake engine's start/stop and client environment)

PROJECT = "bench"
TEMPLATE_FIXTURE = REPO / "tests" / "engine" / "fixtures" / "world" / "blog.json"
TEMPLATE_CONTAINER = "/blog-app-1"
# Targets checked at the end of the run.
TARGET_N = 50
TARGET_MAX_RATIO = 1.05
TARGET_MIN_SPEEDUP = 10.0
MEMORY_N = 200
MEMORY_LIMIT_KB = 10000


# ---------------------------------------------------------------------------
# Fixtures

IMAGE_REFERENCE = "registry.example.com/bench/app:1.7"
IMAGE_ENV = [
    "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
    "LISTEN_ADDR=0.0.0.0:8080",
    "LOG_FORMAT=json",
]
IMAGE_LABELS = {
    "org.opencontainers.image.created": "2025-05-20T09:14:02Z",
    "org.opencontainers.image.revision": "4c1e0a9d5b7f3e2a8c6d0b1f9e7a5c3d2b4f6e8a",
    "org.opencontainers.image.source": "https://git.example.com/bench/app",
    "org.opencontainers.image.title": "app",
    "org.opencontainers.image.version": "1.7.0",
}


def make_image(template):
    """The one image every bench container runs, in the shape `docker image
    inspect` prints: an application image with an environment, an entry
    point and command, a user, a working directory, an exposed port, labels
    and a health check, built on the fixture world's image of the template
    container."""
    image = copy.deepcopy(template)
    digest = hashlib.sha256(b"stackshot bench image").hexdigest()
    image["Id"] = "sha256:" + hashlib.sha256(b"stackshot bench image config").hexdigest()
    image["RepoTags"] = [IMAGE_REFERENCE]
    image["RepoDigests"] = ["registry.example.com/bench/app@sha256:" + digest]
    image["Created"] = "2025-05-20T09:14:02Z"
    # The engine's member order: the health check follows the command.
    config = {}
    for key, value in image["Config"].items():
        config[key] = value
        if key == "Cmd":
            config["Healthcheck"] = {"Test": ["CMD", "/usr/local/bin/app", "health"], "Interval": 30000000000,
                                     "Timeout": 5000000000, "StartPeriod": 10000000000, "Retries": 3}
    image["Config"] = config
    config["User"] = "app"
    config["ExposedPorts"] = {"8080/tcp": {}}
    config["Env"] = list(IMAGE_ENV)
    config["Cmd"] = ["serve", "--config", "/etc/app/config.yaml"]
    config["Volumes"] = None
    config["WorkingDir"] = "/srv/app"
    config["Entrypoint"] = ["/usr/local/bin/app"]
    config["Labels"] = dict(IMAGE_LABELS)
    config["StopSignal"] = "SIGTERM"
    image["Size"] = 48213377
    return image


def make_container(template, image, n, k):
    """Container k of N, built on a real-looking compose container: ten
    environment entries (three of them the image's), one network, one named
    volume, one published port, a restart policy and compose's labels, and
    what the engine takes from the image (entry point, command, user,
    working directory, exposed port, health check, labels)."""
    c = copy.deepcopy(template)
    cid = hashlib.sha256(("stackshot bench %d %d" % (n, k)).encode()).hexdigest()
    service = "svc%03d" % k
    name = "%s-%s-1" % (PROJECT, service)
    port = 20000 + k
    created = datetime.datetime(2025, 6, 1, 8, 0, 0) + datetime.timedelta(seconds=k)
    stamp = created.strftime("%Y-%m-%dT%H:%M:%S") + ".%09dZ" % (123456789 + k)
    image_config = image["Config"]

    c["Id"] = cid
    c["Name"] = "/" + name
    c["Created"] = stamp
    c["Image"] = image["Id"]
    c["Path"] = image_config["Entrypoint"][0]
    c["Args"] = image_config["Entrypoint"][1:] + image_config["Cmd"]
    c["State"]["StartedAt"] = stamp
    c["State"]["Pid"] = 40000 + k
    c["State"]["Health"] = {"Status": "healthy", "FailingStreak": 0, "Log": []}
    for key in ("ResolvConfPath", "HostnamePath", "HostsPath", "LogPath"):
        c[key] = c[key].replace(template["Id"], cid)

    c["HostConfig"]["NetworkMode"] = "%s_default" % PROJECT
    c["HostConfig"]["PortBindings"] = {"8080/tcp": [{"HostIp": "", "HostPort": str(port)}]}
    c["HostConfig"]["RestartPolicy"] = {"Name": "unless-stopped", "MaximumRetryCount": 0}

    c["Mounts"] = [{
        "Type": "volume", "Name": "%s_data" % PROJECT,
        "Source": "/var/lib/docker/volumes/%s_data/_data" % PROJECT,
        "Destination": "/srv/%s" % service, "Driver": "local", "Mode": "z", "RW": True, "Propagation": "",
    }]

    # Config in the engine's member order, the image's settings merged in.
    config = {}
    for key, value in c["Config"].items():
        config[key] = value
        if key == "Cmd":
            config["Healthcheck"] = copy.deepcopy(image_config["Healthcheck"])
    config["Hostname"] = cid[:12]
    config["User"] = image_config["User"]
    config["Image"] = IMAGE_REFERENCE
    config["ExposedPorts"] = {"8080/tcp": {}}
    config["Env"] = IMAGE_ENV + [
        "SERVICE_NAME=%s" % service,
        "DATABASE_URL=postgres://app:secret@db:5432/app_%d" % k,
        "REDIS_URL=redis://cache:6379/%d" % (k % 16),
        "LOG_LEVEL=info",
        "FEATURE_FLAGS=search,checkout,recommendations",
        "OTEL_EXPORTER_OTLP_ENDPOINT=http://collector:4317",
        "TZ=Europe/Berlin",
    ]
    config["Cmd"] = list(image_config["Cmd"])
    config["Volumes"] = None
    config["WorkingDir"] = image_config["WorkingDir"]
    config["Entrypoint"] = list(image_config["Entrypoint"])
    labels = dict(IMAGE_LABELS)
    labels.update(config["Labels"])
    labels["com.docker.compose.project"] = PROJECT
    labels["com.docker.compose.service"] = service
    labels["com.docker.compose.image"] = image["Id"]
    labels["com.docker.compose.project.config_files"] = "/home/dev/src/%s/compose.yaml" % PROJECT
    labels["com.docker.compose.project.working_dir"] = "/home/dev/src/%s" % PROJECT
    labels["com.docker.compose.config-hash"] = hashlib.sha256(service.encode()).hexdigest()
    config["Labels"] = dict(sorted(labels.items()))
    config["StopSignal"] = image_config["StopSignal"]
    c["Config"] = config

    settings = c["NetworkSettings"]
    settings["SandboxKey"] = "/var/run/docker/netns/%s" % cid[:12]
    settings["Ports"] = {"8080/tcp": [{"HostIp": "0.0.0.0", "HostPort": str(port)},
                                      {"HostIp": "::", "HostPort": str(port)}]}
    (endpoint,) = settings["Networks"].values()
    endpoint = copy.deepcopy(endpoint)
    endpoint["Aliases"] = [name, service]
    endpoint["DNSNames"] = [name, service, cid[:12]]
    endpoint["IPAddress"] = "172.30.%d.%d" % (2 + k // 250, 2 + k % 250)
    endpoint["MacAddress"] = "02:42:ac:1e:%02x:%02x" % (k // 256, k % 256)
    endpoint["EndpointID"] = hashlib.sha256(("endpoint %d" % k).encode()).hexdigest()
    settings["Networks"] = {"%s_default" % PROJECT: endpoint}
    return c


def write_fixtures(directory, n):
    """N containers of the stack and their one image; returns the image's ID."""
    templates = json.loads(TEMPLATE_FIXTURE.read_text(encoding="utf-8"))
    template = next(c for c in templates if c["Name"] == TEMPLATE_CONTAINER)
    image_templates = json.loads((TEMPLATE_FIXTURE.parent / "images" / TEMPLATE_FIXTURE.name).read_text(encoding="utf-8"))
    image = make_image(next(i for i in image_templates if i["Id"] == template["Image"]))
    containers = [make_container(template, image, n, k) for k in range(1, n + 1)]
    if len({c["Id"][:12] for c in containers}) != n:
        raise SystemExit("short IDs collide; change the seed text")
    (directory / "images").mkdir(parents=True, exist_ok=True)
    (directory / ("%s.json" % PROJECT)).write_text(json.dumps(containers, indent=4) + "\n", encoding="utf-8")
    (directory / "images" / ("%s.json" % PROJECT)).write_text(json.dumps([image], indent=4) + "\n", encoding="utf-8")
    return image["Id"]


# ---------------------------------------------------------------------------
# Running things

def run_quiet(argv, env, cwd):
    """Wall time of one run in seconds; any failure ends the benchmark."""
    start = time.perf_counter()
    completed = subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if completed.returncode != 0:
        raise SystemExit("%s exited with %d: %s" % (" ".join(argv[:3]), completed.returncode,
                                                    completed.stderr.decode(errors="replace")))
    return elapsed


def direct_calls(docker, env, cwd, calls):
    """The recorded docker runs of one stackshot run, without stackshot:
    (total, ps, inspect, image) seconds."""
    start = time.perf_counter()
    run_quiet([docker] + calls.listing, env, cwd)
    listed = time.perf_counter()
    for inspection in calls.inspections:
        run_quiet([docker] + inspection, env, cwd)
    inspected = time.perf_counter()
    for image_run in calls.image_runs:
        run_quiet([docker] + image_run, env, cwd)
    end = time.perf_counter()
    return end - start, listed - start, inspected - listed, end - inspected


def paired(stackshot_argv, docker, env, cwd, calls, stackshot_first):
    """One stackshot run and its direct calls, back to back, in the order
    given: (stackshot seconds, direct calls' (total, ps, inspect, image))."""
    if stackshot_first:
        own = run_quiet(stackshot_argv, env, cwd)
        direct = direct_calls(docker, env, cwd, calls)
    else:
        direct = direct_calls(docker, env, cwd, calls)
        own = run_quiet(stackshot_argv, env, cwd)
    return own, direct


def engine_request_ms(port, ids, rounds=3):
    """The fake engine's own cost of one inspection request: GET
    /containers/ID/json on one kept-alive connection, no docker client. The
    client is a few lines over a raw socket: http.client's response parsing
    alone takes longer than the engine's answer."""
    requests = [("GET /v1.50/containers/%s/json HTTP/1.1\r\nHost: api.moby.localhost\r\n"
                 "User-Agent: Docker-Client/28.2.2 (linux)\r\n\r\n" % i).encode("ascii") for i in ids]
    per_round = []
    with socket.create_connection(("127.0.0.1", port), timeout=30) as connection:
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        stream = connection.makefile("rb")
        for _ in range(rounds):
            start = time.perf_counter()
            for request in requests:
                connection.sendall(request)
                status = stream.readline()
                length = None
                for line in iter(stream.readline, b"\r\n"):
                    if not line:
                        raise SystemExit("engine closed the connection")
                    if line[:15].lower() == b"content-length:":
                        length = int(line[15:])
                if status.split()[1] != b"200" or length is None or len(stream.read(length)) != length:
                    raise SystemExit("engine answered %r" % status)
            per_round.append((time.perf_counter() - start) / len(requests))
    return statistics.median(per_round) * 1000


def per_container_sequence(docker, env, cwd, calls, single, ids, image_ids=None):
    """stackshot's `docker ps`, then one `docker inspect` per container in the
    form stackshot uses for a single container, and for an export (image_ids:
    each container's image ID) after each inspection that container's image
    run in the form a single container's export uses."""
    start = time.perf_counter()
    run_quiet([docker] + calls.listing, env, cwd)
    for k, i in enumerate(ids):
        run_quiet([docker] + single.inspecting(i), env, cwd)
        if image_ids is not None:
            run_quiet([docker] + single.image_run(image_ids[k]), env, cwd)
    return time.perf_counter() - start


# --- stackshot's own peak memory ----------------------------------------------
# /usr/bin/time's %M is the larger of the process's own peak and that of the
# children it waited for, so for stackshot it is the docker client's size. The
# own peak is read from /proc/PID/status (VmHWM) while the process is stopped
# at its exit, which ptrace's exit event allows.

PTRACE_TRACEME = 0
PTRACE_CONT = 7
PTRACE_SETOPTIONS = 0x4200
PTRACE_O_TRACEEXIT = 0x40
PTRACE_O_EXITKILL = 0x100000
PTRACE_EVENT_EXIT = 6

_libc = ctypes.CDLL(None, use_errno=True)
_libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
_libc.ptrace.restype = ctypes.c_long


def _ptrace(request, pid, data=0):
    if _libc.ptrace(request, pid, None, ctypes.c_void_p(data)) == -1:
        err = ctypes.get_errno()
        raise OSError(err, "ptrace(%d): %s" % (request, os.strerror(err)))


def _trace_me():
    _libc.ptrace(PTRACE_TRACEME, 0, None, None)


def own_peak_rss_kb_and_cpu_ms(argv, env, cwd):
    """stackshot's own peak resident size (KB) and its own CPU time (ms,
    from /proc/PID/schedstat; stackshot has one thread), docker not included."""
    process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, preexec_fn=_trace_me)
    pid = process.pid
    _, status = os.waitpid(pid, 0)
    if not (os.WIFSTOPPED(status) and os.WSTOPSIG(status) == signal.SIGTRAP):
        raise SystemExit("stackshot did not stop after exec under ptrace (status %#x)" % status)
    _ptrace(PTRACE_SETOPTIONS, pid, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)
    _ptrace(PTRACE_CONT, pid)
    peak = None
    while True:
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            break
        sig = os.WSTOPSIG(status)
        if sig == signal.SIGTRAP and status >> 16 == PTRACE_EVENT_EXIT:
            text = pathlib.Path("/proc/%d/status" % pid).read_text()
            peak = int(re.search(r"^VmHWM:\s+(\d+) kB", text, re.M).group(1))
            cpu_ms = int(pathlib.Path("/proc/%d/schedstat" % pid).read_text().split()[0]) / 1e6
            _ptrace(PTRACE_CONT, pid)
        else:
            _ptrace(PTRACE_CONT, pid, sig)  # pass the signal on (SIGCHLD from docker)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0 or peak is None:
        raise SystemExit("traced stackshot run failed (exit %s)" % process.returncode)
    return peak, cpu_ms


def time_max_rss_kb(argv, env, cwd):
    """/usr/bin/time -f %M: includes the docker processes stackshot waited for."""
    with tempfile.NamedTemporaryFile("r", prefix="bench-time-") as out:
        subprocess.run(["/usr/bin/time", "-o", out.name, "-f", "%M"] + argv, env=env, cwd=cwd,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return int(out.read().strip().splitlines()[-1])


class RequestLog:
    def __init__(self, path):
        self.path = path
        self.path.touch()

    def mark(self):
        return self.path.stat().st_size

    def pings_since(self, mark):
        with open(self.path, encoding="utf-8") as f:
            f.seek(mark)
            return sum(1 for line in f if line.startswith("HEAD /_ping"))


# --- the docker calls stackshot makes ------------------------------------------
# Learned from stackshot itself rather than copied from its sources: a
# wrapper named docker, first on PATH, appends each argument vector to a log
# and hands over to the real client. The benchmark then replays exactly
# those vectors, and stops when they are not of the shape it can replay.

RECORDER = """#!%s
import json, os, sys
with open(os.environ["BENCH_CALL_LOG"], "a", encoding="utf-8") as log:
    log.write(json.dumps(sys.argv[1:]) + "\\n")
os.execv(os.environ["BENCH_REAL_DOCKER"], [os.environ["BENCH_REAL_DOCKER"]] + sys.argv[1:])
"""


class DockerCalls:
    """One stackshot run's docker calls: the listing, then the inspections,
    which between them name every listed container once, in listing order,
    then (an export only) the image runs, which between them name the
    distinct image IDs of the stack's containers once, in the order first
    seen."""

    def __init__(self, calls, ids, image_ids):
        def refuse(why):
            raise SystemExit("cannot replay stackshot's docker calls (%s); the benchmark needs "
                             "updating to what stackshot does now:\n%s"
                             % (why, "\n".join(json.dumps(c) for c in calls)))

        def trailing(call, names, what):
            given = [a for a in call if a in names]
            if not given or call[len(call) - len(given):] != given:
                refuse("%s does not end in the IDs it inspects" % what)
            return given

        if not calls or calls[0][:1] != ["ps"]:
            refuse("the first call is not docker ps")
        self.listing = calls[0]
        rest = calls[1:]
        inspections = 0
        while inspections < len(rest) and rest[inspections][:1] == ["inspect"]:
            inspections += 1
        self.inspections = rest[:inspections]
        self.image_runs = rest[inspections:]
        named = []
        for call in self.inspections:
            named += trailing(call, ids, "an inspection")
        if named != list(ids):
            refuse("the inspections do not name each listed container once, in order")
        named = []
        for call in self.image_runs:
            if call[:2] != ["image", "inspect"]:
                refuse("a call after the inspections is not docker image inspect")
            named += trailing(call, image_ids, "an image run")
        if named != list(image_ids):
            refuse("the image runs do not name each of the stack's image IDs %s once, in order"
                   % json.dumps(list(image_ids)))

    def inspecting(self, container_id):
        """The single inspection with another container's ID: only for calls
        recorded with one container."""
        (inspection,) = self.inspections
        return inspection[:-1] + [container_id]

    def image_run(self, image_id):
        """The single image run with another image's ID: only for an export's
        calls recorded with one container."""
        (image_run,) = self.image_runs
        return image_run[:-1] + [image_id]


def record_calls(argv, env, cwd, root, real_docker, ids, image_ids=()):
    """The docker calls of one run of argv, checked against the listed ids
    and the image IDs it is to ask for (none for a listing)."""
    recorder = root / "recorder"
    recorder.mkdir(exist_ok=True)
    wrapper = recorder / "docker"
    wrapper.write_text(RECORDER % sys.executable, encoding="utf-8")
    wrapper.chmod(0o755)
    log = root / "calls.log"
    log.write_text("", encoding="utf-8")
    recording_env = dict(env, PATH=str(recorder), BENCH_CALL_LOG=str(log), BENCH_REAL_DOCKER=real_docker)
    run_quiet(argv, recording_env, cwd)
    calls = [json.loads(line) for line in log.read_text(encoding="utf-8").splitlines()]
    return DockerCalls(calls, ids, image_ids)


def learn_single_inspection(args, root):
    """The calls a stackshot export makes for a world of one container, whose
    single inspection and single image run the per-container sequence repeats
    for each container."""
    fixtures = root / "fixtures-single"
    image_id = write_fixtures(fixtures, 1)
    work = root / "work-single"
    work.mkdir()
    client = harness.ClientEnvironment(args.docker, root / "client")
    with harness.FakeEngine(fixtures, lifetime=args.lifetime) as engine:
        env = client.env(engine)
        ids = list_ids(client, env, work, 1)
        single = record_calls([args.stackshot, "-s", PROJECT, "-o", str(work / "compose.yml")], env, work, root,
                              str(client.bin / "docker"), ids, [image_id])
    if len(single.inspections) != 1 or len(single.image_runs) != 1:
        raise SystemExit("stackshot exported one container in %d inspections and %d image runs"
                         % (len(single.inspections), len(single.image_runs)))
    return single


def list_ids(client, env, cwd, n):
    listed = subprocess.run([str(client.bin / "docker"), "ps", "--format", "{{.ID}}"], env=env, cwd=cwd,
                            capture_output=True, text=True, check=True).stdout.split()
    if len(listed) != n:
        raise SystemExit("docker ps listed %d containers, expected %d" % (len(listed), n))
    return listed


# ---------------------------------------------------------------------------

def measure_size(n, args, root, single):
    fixtures = root / ("fixtures-%d" % n)
    image_id = write_fixtures(fixtures, n)
    work = root / ("work-%d" % n)
    work.mkdir()
    log = RequestLog(root / ("requests-%d.log" % n))
    client = harness.ClientEnvironment(args.docker, root / "client")
    out_file = work / "compose.yml"
    argv = {"list": [args.stackshot], "export": [args.stackshot, "-s", PROJECT, "-o", str(out_file)]}

    with harness.FakeEngine(fixtures, lifetime=args.lifetime, request_log=log.path) as engine:
        env = client.env(engine)
        docker = str(client.bin / "docker")

        listed = list_ids(client, env, work, n)

        # Warm-up, which also checks that stackshot sees what it should.
        first = subprocess.run(argv["list"], env=env, cwd=work, capture_output=True, text=True)
        if first.returncode != 0 or "- %s" % PROJECT not in first.stdout:
            raise SystemExit("listing failed: %r %r" % (first.stdout, first.stderr))
        mark = log.mark()
        run_quiet(argv["export"], env, work)
        processes = {"export": log.pings_since(mark)}
        services = out_file.read_text(encoding="utf-8").count("\n  %s-svc" % PROJECT)
        if services != n:
            raise SystemExit("export wrote %d services, expected %d" % (services, n))
        mark = log.mark()
        run_quiet(argv["list"], env, work)
        processes["list"] = log.pings_since(mark)
        calls = {
            "list": record_calls(argv["list"], env, work, root, docker, listed),
            # All containers run the one image: one image ID to ask for.
            "export": record_calls(argv["export"], env, work, root, docker, listed, [image_id]),
        }
        if (calls["export"].listing, calls["export"].inspections) != (calls["list"].listing, calls["list"].inspections):
            raise SystemExit("the export listed or inspected otherwise than the listing; "
                             "the benchmark needs updating")
        direct_processes = {}
        for command in ("list", "export"):
            mark = log.mark()
            direct_calls(docker, env, work, calls[command])
            direct_processes[command] = log.pings_since(mark)
        sequence_images = [image_id] * n
        per_container_sequence(docker, env, work, calls["list"], single, listed)

        single_argv = [docker] + single.inspecting(listed[0])
        times = {"list": [], "export": [], "direct list": [], "direct export": [], "ratio list": [],
                 "ratio export": [], "ps": [], "inspect": [], "image": [], "single": [],
                 "sequence list": [], "sequence export": []}
        # The ratio target is checked at TARGET_N, where more pairs make its
        # median steady on a shared machine.
        reps = max(args.reps, args.pairs) if n == TARGET_N else args.reps
        for rep in range(reps):
            # Each repetition times stackshot and its direct calls back to
            # back, the order alternating, so that the machine's drift
            # affects both sides of a pair alike.
            for command in ("list", "export"):
                own, (direct, ps, inspect, image) = paired(argv[command], docker, env, work, calls[command],
                                                           stackshot_first=rep % 2 == 0)
                times[command].append(own)
                times["direct " + command].append(direct)
                times["ratio " + command].append(own / direct)
                if command == "export":
                    times["ps"].append(ps)
                    times["inspect"].append(inspect)
                    times["image"].append(image)
            times["single"].append(run_quiet(single_argv, env, work))
            if rep < args.sequence_reps:
                times["sequence list"].append(
                    per_container_sequence(docker, env, work, calls["list"], single, listed))
                times["sequence export"].append(
                    per_container_sequence(docker, env, work, calls["list"], single, listed, sequence_images))
            print("  N=%d rep %d/%d" % (n, rep + 1, reps), file=sys.stderr, flush=True)

        engine_ms = engine_request_ms(engine.port, listed)
        memory = {command: own_peak_rss_kb_and_cpu_ms(argv[command], env, work)
                  + (time_max_rss_kb(argv[command], env, work),) for command in ("list", "export")}

    median_ms = {k: statistics.median(v) * 1000 for k, v in times.items() if not k.startswith("ratio")}
    rows = []
    for command in ("list", "export"):
        ratios = times["ratio " + command]
        rows.append({
            "n": n, "command": command,
            "stackshot_ms": median_ms[command],
            "stackshot_min_ms": min(times[command]) * 1000,
            "stackshot_max_ms": max(times[command]) * 1000,
            "docker_processes": processes[command],
            "expected_processes": 3 if command == "export" else 2,
            "image_runs": len(calls[command].image_runs),
            "direct_ms": median_ms["direct " + command],
            "direct_min_ms": min(times["direct " + command]) * 1000,
            "direct_max_ms": max(times["direct " + command]) * 1000,
            "direct_processes": direct_processes[command],
            "ps_ms": median_ms["ps"],
            "batched_inspect_ms": median_ms["inspect"],
            "image_run_ms": median_ms["image"],
            "single_inspect_ms": median_ms["single"],
            "engine_request_ms": engine_ms,
            "ratio": statistics.median(ratios),
            "ratio_min": min(ratios),
            "ratio_max": max(ratios),
            "ratio_of_medians": median_ms[command] / median_ms["direct " + command],
            "sequence_ms": median_ms["sequence " + command],
            "sequence_min_ms": min(times["sequence " + command]) * 1000,
            "sequence_max_ms": max(times["sequence " + command]) * 1000,
            "sequence_processes": 2 * n + 1 if command == "export" else n + 1,
            "speedup": median_ms["sequence " + command] / median_ms[command],
            "own_peak_rss_kb": memory[command][0],
            "own_cpu_ms": memory[command][1],
            "time_max_rss_kb": memory[command][2],
        })
    # The export's sequence with its images asked for once, as the export
    # does, rather than once per container: the listing's sequence and the
    # image run.
    rows[1]["sequence_batched_images_ms"] = median_ms["sequence list"] + median_ms["image"]
    return rows


def print_table(rows):
    print("| N | command | stackshot ms | docker processes | direct calls ms | ratio (median of pairs) "
          "| per-container sequence ms | speed-up | peak RSS KB (stackshot) | max RSS KB incl. docker (time %M) |")
    print("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for r in rows:
        print("| %d | %s | %.1f | %d | %.1f | %.3f× | %.1f | %.1f× | %d | %d |" % (
            r["n"], r["command"], r["stackshot_ms"], r["docker_processes"], r["direct_ms"], r["ratio"],
            r["sequence_ms"], r["speedup"], r["own_peak_rss_kb"], r["time_max_rss_kb"]))


def print_breakdown(rows):
    """Where the time of the docker calls goes, once per N."""
    print("| N | docker ps ms | batched inspect ms | image run ms | single inspect ms "
          "| ms per extra inspected container | fake engine alone ms/request "
          "| per-container sequence ms per docker process (list / export) "
          "| best possible speed-up, list (sequence / direct calls) | the same, export "
          "| export, images asked once per image |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    by_n = {}
    for r in rows:
        by_n.setdefault(r["n"], {})[r["command"]] = r
    for n, pair in by_n.items():
        listing, export = pair["list"], pair["export"]
        extra = ((export["batched_inspect_ms"] - export["single_inspect_ms"]) / (n - 1)) if n > 1 else float("nan")
        print("| %d | %.1f | %.1f | %.1f | %.1f | %s | %.2f | %.1f / %.1f | %.1f× | %.1f× | %.1f× |" % (
            n, export["ps_ms"], export["batched_inspect_ms"], export["image_run_ms"], export["single_inspect_ms"],
            "–" if n == 1 else "%.2f" % extra, export["engine_request_ms"],
            listing["sequence_ms"] / listing["sequence_processes"], export["sequence_ms"] / export["sequence_processes"],
            listing["sequence_ms"] / listing["direct_ms"], export["sequence_ms"] / export["direct_ms"],
            export["sequence_batched_images_ms"] / export["direct_ms"]))


def print_spread(rows):
    print("| N | command | stackshot min–max ms | stackshot's own CPU ms (one run) | direct calls min–max ms "
          "| per-pair ratio min–max | ratio of the medians | per-container sequence min–max ms |")
    print("|---:|---|---:|---:|---:|---:|---:|---:|")
    for r in rows:
        print("| %d | %s | %.1f–%.1f | %.2f | %.1f–%.1f | %.3f–%.3f | %.3f× | %.1f–%.1f |" % (
            r["n"], r["command"], r["stackshot_min_ms"], r["stackshot_max_ms"], r["own_cpu_ms"],
            r["direct_min_ms"], r["direct_max_ms"], r["ratio_min"], r["ratio_max"], r["ratio_of_medians"],
            r["sequence_min_ms"], r["sequence_max_ms"]))


def check_targets(rows):
    ok = True
    lines = []

    def verdict(good, text):
        nonlocal ok
        ok &= good
        lines.append(("PASS " if good else "FAIL ") + text)

    for r in rows:
        verdict(r["docker_processes"] == r["expected_processes"],
                "N=%d %s: %d docker processes (target %d)"
                % (r["n"], r["command"], r["docker_processes"], r["expected_processes"]))
        if r["command"] == "export":
            verdict(r["image_runs"] == 1, "N=%d export: %d image run(s) for the stack's one image (target 1)"
                    % (r["n"], r["image_runs"]))
    for r in rows:
        if r["n"] == TARGET_N:
            verdict(r["ratio"] <= TARGET_MAX_RATIO,
                    "N=%d %s: %.3f× the same docker runs made directly, median of the per-pair ratios "
                    "(target ≤ %.2f×)" % (r["n"], r["command"], r["ratio"], TARGET_MAX_RATIO))
            verdict(r["speedup"] >= TARGET_MIN_SPEEDUP,
                    "N=%d %s: %.1f× faster than the per-container sequence (target ≥ %.0f×)"
                    % (r["n"], r["command"], r["speedup"], TARGET_MIN_SPEEDUP))
        if r["n"] == MEMORY_N:
            verdict(r["own_peak_rss_kb"] < MEMORY_LIMIT_KB,
                    "N=%d %s: peak RSS %d KB (target < %d KB)"
                    % (r["n"], r["command"], r["own_peak_rss_kb"], MEMORY_LIMIT_KB))
    return ok, lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--stackshot", required=True, help="the stackshot binary to measure")
    parser.add_argument("--docker", default=shutil.which("docker") or "/usr/local/bin/docker",
                        help="the real docker client (default: docker on PATH)")
    parser.add_argument("--sizes", default="1,10,50,200", help="container counts, comma-separated")
    parser.add_argument("--reps", type=int, default=7, help="timed repetitions after the warm-up (default 7)")
    parser.add_argument("--pairs", type=int, default=61,
                        help="timed repetitions at N = %d, where the ratio target is checked (default 61)" % TARGET_N)
    parser.add_argument("--sequence-reps", type=int, default=None,
                        help="repetitions of the slow per-container sequence (default: --reps)")
    parser.add_argument("--lifetime", type=float, default=600,
                        help="seconds after which each fake engine stops on its own (default 600)")
    parser.add_argument("--json", help="also write the raw results here")
    args = parser.parse_args()
    args.stackshot = str(pathlib.Path(args.stackshot).resolve())
    args.docker = str(pathlib.Path(args.docker).resolve())
    if args.sequence_reps is None:
        args.sequence_reps = args.reps
    if not os.access(args.stackshot, os.X_OK):
        raise SystemExit("not an executable: %s" % args.stackshot)
    sizes = [int(s) for s in args.sizes.split(",") if s.strip()]

    rows = []
    with tempfile.TemporaryDirectory(prefix="stackshot-bench-") as tmp:
        single = learn_single_inspection(args, pathlib.Path(tmp))
        for n in sizes:
            print("N=%d ..." % n, file=sys.stderr, flush=True)
            rows += measure_size(n, args, pathlib.Path(tmp), single)

    version = subprocess.run([args.docker, "--version"], capture_output=True, text=True).stdout.strip()
    print("Machine: %d CPUs (nproc), %s, %s; %s; %d repetitions (median), %d at N = %d, per-container sequence %d; "
          "load average %.2f %.2f %.2f at the end"
          % ((len(os.sched_getaffinity(0)), os.uname().sysname + " " + os.uname().release,
              datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), version, args.reps, max(args.reps, args.pairs),
              TARGET_N, args.sequence_reps) + os.getloadavg()))
    print()
    print_table(rows)
    print()
    print("Spread of the timed repetitions, and stackshot's own CPU time:")
    print()
    print_spread(rows)
    print()
    print("(Own CPU time is read under ptrace; /bin/true measured the same way takes %.2f ms.)"
          % own_peak_rss_kb_and_cpu_ms(["/bin/true"], {}, "/")[1])
    print()
    print("Where the docker calls' time goes:")
    print()
    print_breakdown(rows)
    print()
    ok, lines = check_targets(rows)
    for line in lines:
        print(line)
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps(rows, indent=2) + "\n", encoding="utf-8")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
