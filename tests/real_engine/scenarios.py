"""The sample stacks, brought up on a private engine with the ordinary tools:
compose projects from the files in stacks/, containers started with
`docker run` and labelled by hand, one container without labels, and a swarm
stack. Shared by the round-trip test and the demo."""

import concurrent.futures
import copy
import json
import pathlib
import shutil
import subprocess
import time
from typing import NamedTuple

import compose_world
import images
import private_engine

STACKS = pathlib.Path(__file__).resolve().parent / "stacks"
# Each from stacks/NAME.yml, with the files it names beside it (stacks/NAME-*).
COMPOSE_PROJECTS = ("blog", "edge", "pinned", "sandbox", "shop", "tracker", "vpn", "warehouse")
HAND_LABELLED_PROJECT = "manual"
SWARM_STACK = "monitoring"
UNLABELLED = "loner"
SLEEPER = "stackshot/sleeper:1"
MOVING = "stackshot/moving:1"  # re-tagged after use, so `docker ps` shows an image ID
EXTERNAL_VOLUME = "stackshot-archive"
# Images whose Config sets defaults of every kind a service may keep or
# override: reference -> (`docker import -c` changes, instructions that only
# a build sets). ENV PATH=/bin comes with each; bare has no command at all.
DEFAULTS_IMAGES = {
    "stackshot/database:1": (
        ['ENTRYPOINT ["/bin/sleep"]', 'CMD ["3600"]', "USER 999", "WORKDIR /var/lib/database",
         "EXPOSE 5432", "LABEL org.opencontainers.image.title=database",
         'HEALTHCHECK --interval=10s --timeout=5s --retries=3 CMD ["/bin/true"]'],
        ["STOPSIGNAL SIGINT"]),
    "stackshot/proxy:1": (
        ['CMD ["/bin/sleep","3600"]', "EXPOSE 80 443", "LABEL org.opencontainers.image.vendor=stackshot",
         "LABEL proxy.mode=standalone"],
        ["STOPSIGNAL SIGQUIT"]),
    "stackshot/worker:1": (['ENTRYPOINT ["/bin/sh","-c"]', 'CMD ["sleep 3600"]', "WORKDIR /srv"], []),
    "stackshot/api:1": (
        ['CMD ["/bin/sleep","3600"]', "USER 1000", "WORKDIR /app", "EXPOSE 8080",
         'HEALTHCHECK --interval=30s --timeout=3s --start-period=5s --retries=3 CMD ["/bin/true"]'],
        []),
    "stackshot/bare:1": ([], []),
}
SWARM_PORT = 2377  # inside the private network namespace, so no other swarm is near
SECCOMP_PROFILE = STACKS / "sandbox-seccomp.json"  # the custom profile of project sandbox


class Probe(NamedTuple):
    """A setting of the stacks that a kernel or engine may refuse. It is
    tried with `docker run` first; when the container does not start, or
    starts without it, the setting is left out of the stacks and the run says
    so."""
    setting: str  # as the run's report names it
    run_args: tuple  # the docker run options that ask for it
    kept: dict = {}  # HostConfig fields the started container must hold
    key: str = None  # the compose key it takes out of the stacks; the setting's name when None
    value: object = None  # when set, only this value (or entry, of a list) is taken out
    essential: bool = False  # what a project exists to show: on CI, a refusal fails the run


def compact_json(path):
    """A JSON file's text as the docker client sends it: without blanks between tokens."""
    return json.dumps(json.loads(path.read_text()), separators=(",", ":"))


PROBES = (
    # Root without CAP_SYS_RESOURCE cannot start one.
    Probe("privileged", ("--privileged",), {"Privileged": True}),
    # Engines on cgroup v2, or without swap accounting, drop these with a warning.
    Probe("oom_kill_disable", ("--oom-kill-disable", "--memory", "64m"), {"OomKillDisable": True}),
    Probe("memswap_limit", ("--memory", "256m", "--memory-swap", "1g"), {"MemorySwap": 1 << 30}),
    Probe("mem_swappiness", ("--memory-swappiness", "10"), {"MemorySwappiness": 10}),
    Probe("cpus", ("--cpus", "0.5"), {"NanoCpus": 500_000_000}),
    Probe("cpu_period", ("--cpu-period", "100000"), {"CpuPeriod": 100_000}),
    Probe("cpu_quota", ("--cpu-period", "100000", "--cpu-quota", "25000"), {"CpuQuota": 25_000}),
    Probe("cpu_shares", ("--cpu-shares", "512"), {"CpuShares": 512}),
    Probe("cpuset", ("--cpuset-cpus", "0"), {"CpusetCpus": "0"}),
    Probe("pids_limit", ("--pids-limit", "200"), {"PidsLimit": 200}),
    # Limits above the engine's own hard limit need CAP_SYS_RESOURCE.
    Probe("ulimits", ("--ulimit", "nofile=1024:4096", "--ulimit", "nproc=512")),
    Probe("sysctls", ("--sysctl", "net.ipv4.ip_forward=1", "--sysctl", "net.ipv4.conf.all.src_valid_mark=1")),
    # A machine without the tun module has no /dev/net/tun.
    Probe("devices: /dev/net/tun", ("--device", "/dev/net/tun"), key="devices",
          value="/dev/net/tun:/dev/net/tun"),
    Probe("pid: host", ("--pid", "host"), {"PidMode": "host"}, key="pid", value="host"),
    Probe("init", ("--init",), {"Init": True}),
    Probe("runtime", ("--runtime", private_engine.EXTRA_RUNTIME), {"Runtime": private_engine.EXTRA_RUNTIME}),
    # A kernel without seccomp refuses every profile but unconfined.
    Probe("seccomp profile", ("--security-opt", "seccomp=%s" % SECCOMP_PROFILE),
          {"SecurityOpt": ["seccomp=" + compact_json(SECCOMP_PROFILE)]}, key="security_opt",
          value="seccomp=./" + SECCOMP_PROFILE.name, essential=True),
)


class World(compose_world.ComposeWorld):
    """What the scenarios brought up, and the run's paths and tools."""

    def __init__(self, engine, compose):
        super().__init__(engine, compose)
        self.registry = None
        self.digest = None
        self.stack_files = {}  # project -> the file it was brought up with
        self.refused = []  # (probe, reason) for each setting the machine refused
        self.skipped = []  # one line for each of them

    def compose_env(self):
        return self.engine.env(WORK=str(self.work), REGISTRY=self.registry.address, DIGEST=self.digest)


def prepare_work_folder(world):
    """Bind sources, with the blanks and dollar signs the files use."""
    work = world.work
    for folder in ("static files", "price$list", "My Projects", "keys", "shared"):
        (work / folder).mkdir(parents=True, exist_ok=True)
    (work / "nginx.conf").write_text("server {}\n")
    (work / "My Projects" / "init.sql").write_text("select 1;\n")
    # An rslave bind needs a shared (or slave) mount at its source. This one
    # lies under the run folder, so the engine's cleanup unmounts it.
    shared = str(work / "shared")
    subprocess.run(["mount", "--bind", shared, shared], check=True)
    subprocess.run(["mount", "--make-shared", shared], check=True)


def prepare_images(world):
    engine = world.engine
    rootfs = engine.folder / "rootfs.tar"
    images.write_rootfs(rootfs)
    images.import_image(engine, rootfs, SLEEPER)
    images.import_image(engine, rootfs, MOVING)
    for reference, (changes, built) in DEFAULTS_IMAGES.items():
        if not built:
            images.import_image(engine, rootfs, reference, changes, base_changes=["ENV PATH=/bin"])
            continue
        base = reference.replace(":", "-base:")
        images.import_image(engine, rootfs, base, changes, base_changes=["ENV PATH=/bin"])
        images.build_image(engine, engine.folder / "build" / base, base, reference, built)
    world.registry = images.LocalRegistry(engine).start()
    world.digest = world.registry.push(SLEEPER, "stackshot/pinned", "1")


def read_engine_error(stderr):
    """docker run's complaint in one line, without the warnings every run here gives."""
    lines = [line.strip() for line in stderr.splitlines()
             if line.strip() and "IPv4 forwarding is disabled" not in line and "docker run --help" not in line]
    return " ".join(lines).replace("docker: Error response from daemon: ", "")


def try_probe(engine, number, probe):
    """Why the engine cannot run the probe's setting, or None when it can."""
    name = "stackshot-probe-%d" % number
    try:
        started = engine.run(["run", "-d", "--name", name, *probe.run_args, SLEEPER], check=False)
        if started.returncode != 0:
            return "engine refused: " + read_engine_error(started.stderr)
        host = json.loads(engine.run(["inspect", "--format", "{{json .HostConfig}}", name]).stdout)
        dropped = ["%s is %s" % (field, json.dumps(host.get(field))) for field, wanted in probe.kept.items()
                   if host.get(field) != wanted]
        if dropped:
            warning = read_engine_error(started.stderr)
            return "engine dropped it: %s%s" % (", ".join(dropped), " (%s)" % warning if warning else "")
        return None
    finally:
        engine.run(["rm", "-f", name], check=False)


def probe_settings(world):
    """Tries every setting of PROBES on the engine, side by side; the probes
    refused, each with its reason."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        reasons = list(pool.map(lambda numbered: try_probe(world.engine, *numbered), enumerate(PROBES)))
    return [(probe, reason) for probe, reason in zip(PROBES, reasons) if reason]


def leave_out(document, refused):
    """The compose document without the refused settings, in place."""
    for service in (document.get("services") or {}).values():
        for probe in refused:
            key = probe.key or probe.setting
            if key not in service:
                continue
            if probe.value is None:
                del service[key]
            elif isinstance(service[key], list):
                service[key] = [entry for entry in service[key] if entry != probe.value]
                if not service[key]:
                    del service[key]
            elif service[key] == probe.value:
                del service[key]
    return document


def prepare_stack_files(world, refused):
    """The file each project is brought up with: its own in stacks/, or, when
    it holds a refused setting, a copy without it in the work folder, with
    the files beside it that it names."""
    import yaml  # PyYAML (python3-yaml); only needed here and by the checks
    for project in COMPOSE_PROJECTS:
        original = STACKS / (project + ".yml")
        document = yaml.safe_load(original.read_text())
        kept = leave_out(copy.deepcopy(document), refused)
        world.stack_files[project] = original
        if kept != document:
            world.stack_files[project] = world.work / "stacks" / original.name
            world.stack_files[project].parent.mkdir(exist_ok=True)
            world.stack_files[project].write_text(yaml.safe_dump(kept, sort_keys=False))
            for beside in STACKS.glob(project + "-*"):
                shutil.copyfile(beside, world.stack_files[project].parent / beside.name)


def start_hand_labelled(world):
    """Containers of project `manual`, started with docker run, and one without labels."""
    run = world.engine.run
    label = ["--label", "com.docker.compose.project=" + HAND_LABELLED_PROJECT]
    run(["run", "-d", "--name", "manual-vpn", *label, "-e", "VPN_REGION=eu west",
         "--mount", "type=tmpfs,destination=/scratch,tmpfs-size=1048576",
         "-v", "%s/shared:/mnt/shared:rslave" % world.work, "-v", "manual-state:/state",
         "--restart", "on-failure:2", SLEEPER])
    run(["run", "-d", "--name", "manual-sidecar", *label, "--network", "container:manual-vpn", SLEEPER])
    run(["run", "-d", "--name", "manual-plain", *label, "-p", "127.0.0.1:18200:80",
         "--tmpfs", "/cache:size=1m", "-v", "%s/static files:/srv/static:ro" % world.work,
         "--restart", "unless-stopped", SLEEPER])
    run(["run", "-d", "--name", UNLABELLED, SLEEPER])


def start_swarm_stack(world):
    engine = world.engine
    engine.run(["swarm", "init", "--advertise-addr", "127.0.0.1",
                "--listen-addr", "127.0.0.1:%d" % SWARM_PORT])
    engine.run(["stack", "deploy", "-c", str(STACKS / (SWARM_STACK + ".yml")), SWARM_STACK])
    deadline = time.monotonic() + 60
    while True:
        running = engine.run(["ps", "-q", "--filter", "label=com.docker.stack.namespace=" + SWARM_STACK]).stdout
        if len(running.split()) == 2:
            return
        if time.monotonic() > deadline:
            raise RuntimeError("the swarm stack's two tasks did not start within 60 s: %s"
                               % engine.run(["stack", "ps", "--no-trunc", SWARM_STACK], check=False).stdout)
        time.sleep(0.2)


def bring_up(world):
    """Every sample stack, running."""
    prepare_work_folder(world)
    prepare_images(world)
    world.refused = probe_settings(world)
    world.skipped = ["skipped: %s: %s" % (probe.setting, reason) for probe, reason in world.refused]
    prepare_stack_files(world, [probe for probe, _ in world.refused])
    world.engine.run(["volume", "create", EXTERNAL_VOLUME])
    for project in COMPOSE_PROJECTS:
        # From the file's own folder, as a user would, so that the paths it
        # names are found.
        stack_file = world.stack_files[project]
        result = world.compose(project, stack_file.name, "up", "-d", cwd=stack_file.parent)
        if result.returncode != 0:
            raise RuntimeError("docker-compose up of %s failed: %s" % (project, result.stderr))
    # The tag moves on to another image: the archive container keeps the first.
    moved = images.import_image(world.engine, world.engine.folder / "rootfs.tar", "stackshot/moving:2",
                                ["LABEL version=2"])
    world.engine.run(["tag", moved, MOVING])
    start_hand_labelled(world)
    start_swarm_stack(world)


def stackshot_env(world, bin_folder, call_log=None):
    """stackshot finds `docker` on PATH: a folder holding only the client, or,
    with call_log, a script that appends each run's command to that file and
    then runs the client."""
    bin_folder.mkdir(exist_ok=True)
    docker = bin_folder / "docker"
    if call_log is None:
        docker.symlink_to(world.engine.docker)
    else:
        docker.write_text("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\nexec '%s' \"$@\"\n"
                          % (call_log, world.engine.docker))
        docker.chmod(0o755)
    return world.engine.env(PATH=str(bin_folder))


def stop(world):
    if world.registry:
        world.registry.stop()


def exported_projects():
    return sorted(COMPOSE_PROJECTS + (HAND_LABELLED_PROJECT,))


def listed_stacks():
    return sorted(COMPOSE_PROJECTS + (HAND_LABELLED_PROJECT, SWARM_STACK))

