"""The sample stacks on a private podman, brought up as a podman user would:
a compose project from stacks/harbor.yml with docker-compose on podman's
socket, containers of project `dock` started with `podman run` and labelled
by hand, and one container without labels."""

import json
import pathlib
import shutil
import subprocess

import images

STACKS = pathlib.Path(__file__).resolve().parent / "stacks"
COMPOSE_PROJECT = "harbor"
HAND_LABELLED_PROJECT = "dock"
UNLABELLED = "loner"
SLEEPER = "stackshot/sleeper:1"
# An image with defaults of its own, as `podman import --change` sets them.
LEDGER = "stackshot/ledger:1"
LEDGER_CHANGES = ("WORKDIR /srv/ledger", "USER 1000", "ENV HOME=/srv/ledger", "STOPSIGNAL SIGQUIT",
                  "LABEL ledger.kind=books", "EXPOSE 7000")
# An image with an entry point, which podman's own inspect prints as one text.
TIMER = "stackshot/timer:1"
TIMER_CHANGES = ("ENV PATH=/bin", 'ENTRYPOINT ["/bin/sleep"]', 'CMD ["3600"]')
PROJECT_LABEL = "com.docker.compose.project"


def find_docker_compose():
    return shutil.which("docker-compose", path="/usr/bin:/usr/local/bin:/bin")


class World:
    """What the scenarios brought up, and the run's paths and tools."""

    def __init__(self, engine, compose):
        self.engine = engine
        self.compose_program = compose
        self.work = engine.folder / "work"

    def compose_env(self):
        return self.engine.env(WORK=str(self.work))

    def compose(self, project, compose_file, *args, cwd=None, timeout=180):
        """docker-compose -p PROJECT -f FILE ARGS on podman's socket."""
        return subprocess.run([self.compose_program, "-p", project, "-f", str(compose_file), *args],
                              env=self.compose_env(), cwd=cwd or self.work, capture_output=True, text=True,
                              timeout=timeout)

    def project_containers(self, project):
        """IDs of the containers labelled with project, all states."""
        return self.engine.run(["ps", "-aq", "--no-trunc", "--filter",
                                "label=%s=%s" % (PROJECT_LABEL, project)]).stdout.split()

    def inspect(self, ids):
        """The containers as the docker client on the socket shows them (the
        shape docker-compose and the tool's socket users see)."""
        if not ids:
            return []
        return json.loads(self.engine.run_docker(["inspect", *ids]).stdout)


def prepare_work_folder(world):
    work = world.work
    for folder in ("static files", "keys", "dock data"):
        (work / folder).mkdir(parents=True, exist_ok=True)
    (work / "harbor.conf").write_text("berths = 12\n")


def prepare_images(world):
    rootfs = world.engine.folder / "rootfs.tar"
    images.write_rootfs(rootfs)
    images.import_image(world.engine, rootfs, SLEEPER)
    images.import_image(world.engine, rootfs, LEDGER, LEDGER_CHANGES)
    images.import_image(world.engine, rootfs, TIMER, base_changes=TIMER_CHANGES)


def start_hand_labelled(world):
    """Containers of project `dock`, started with podman run, and one without labels."""
    run = world.engine.run
    label = ["--label", "%s=%s" % (PROJECT_LABEL, HAND_LABELLED_PROJECT)]
    run(["run", "-d", "--name", "dock-crane", *label, "-e", "CRANE_LIMIT=40 t",
         "-v", "%s/dock data:/data" % world.work, "-v", "dock-state:/state",
         "-p", "127.0.0.1:18200:80", "--restart", "on-failure:2", SLEEPER])
    run(["run", "-d", "--name", "dock-gate", *label, "--label", "gate.side=north",
         "--network", "none", SLEEPER, "/bin/sleep", "3602"])
    run(["run", "-d", "--name", UNLABELLED, SLEEPER])


def bring_up(world):
    """Every sample stack, running."""
    prepare_work_folder(world)
    prepare_images(world)
    result = world.compose(COMPOSE_PROJECT, STACKS / (COMPOSE_PROJECT + ".yml"), "up", "-d")
    if result.returncode != 0:
        raise RuntimeError("docker-compose up of %s failed: %s" % (COMPOSE_PROJECT, result.stderr))
    start_hand_labelled(world)


def exported_projects():
    return sorted((COMPOSE_PROJECT, HAND_LABELLED_PROJECT))


def listed_stacks():
    return exported_projects()
