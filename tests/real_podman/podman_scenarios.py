"""The sample stacks on a private podman, brought up as a podman user would:
a compose project from stacks/harbor.yml with docker-compose on podman's
socket, containers of project `dock` started with `podman run` and labelled
by hand, and one container without labels."""

import pathlib

import compose_world
import images
from compose_world import PROJECT_LABEL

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


class World(compose_world.ComposeWorld):
    """What the scenarios brought up, and the run's paths and tools."""

    COMPOSE_SECONDS = 180

    def inspect_client(self, args):
        """The docker client on the socket: the containers in the shape
        docker-compose and the tool's socket users see."""
        return self.engine.run_docker(args)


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
