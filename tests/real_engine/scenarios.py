"""The sample stacks, brought up on a private engine with the ordinary tools:
compose projects from the files in stacks/, containers started with
`docker run` and labelled by hand, one container without labels, and a swarm
stack. Shared by the round-trip test and the demo."""

import json
import pathlib
import shutil
import subprocess
import time

import images

STACKS = pathlib.Path(__file__).resolve().parent / "stacks"
COMPOSE_PROJECTS = ("blog", "pinned", "shop")  # each from stacks/NAME.yml
HAND_LABELLED_PROJECT = "manual"
SWARM_STACK = "monitoring"
UNLABELLED = "loner"
SLEEPER = "stackshot/sleeper:1"
MOVING = "stackshot/moving:1"  # re-tagged after use, so `docker ps` shows an image ID
EXTERNAL_VOLUME = "stackshot-archive"
SWARM_PORT = 2377  # inside the private network namespace, so no other swarm is near


def find_docker_compose():
    return shutil.which("docker-compose", path="/usr/bin:/usr/local/bin:/bin")


class World:
    """What the scenarios brought up, and the run's paths and tools."""

    def __init__(self, engine, compose):
        self.engine = engine
        self.compose_program = compose
        self.work = engine.folder / "work"
        self.registry = None
        self.digest = None

    def compose_env(self):
        return self.engine.env(WORK=str(self.work), REGISTRY=self.registry.address, DIGEST=self.digest)

    def compose(self, project, compose_file, *args, cwd=None, timeout=120):
        """docker-compose -p PROJECT -f FILE ARGS against the private engine."""
        return subprocess.run([self.compose_program, "-p", project, "-f", str(compose_file), *args],
                              env=self.compose_env(), cwd=cwd or self.work, capture_output=True, text=True,
                              timeout=timeout)

    def project_containers(self, project):
        """IDs of the containers labelled with project, all states."""
        return self.engine.run(["ps", "-aq", "--no-trunc", "--filter",
                                "label=com.docker.compose.project=" + project]).stdout.split()

    def inspect(self, ids):
        if not ids:
            return []
        return json.loads(self.engine.run(["inspect", *ids]).stdout)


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
    world.registry = images.LocalRegistry(engine).start()
    world.digest = world.registry.push(SLEEPER, "stackshot/pinned", "1")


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
    world.engine.run(["volume", "create", EXTERNAL_VOLUME])
    for project in COMPOSE_PROJECTS:
        result = world.compose(project, STACKS / (project + ".yml"), "up", "-d")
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

