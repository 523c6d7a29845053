#!/usr/bin/python3
"""stackshot against a real podman, both ways a podman user runs it:

- "podman as docker": `docker` on PATH is a two-line script that execs
  podman (inside the run's namespaces, with its private folders);
- "docker on podman's socket": Debian's docker client with DOCKER_HOST on
  `podman system service`'s socket.

    test_podman_round_trip.py --stackshot PATH

On a private podman (private_podman.py) project `harbor` comes up with
docker-compose on podman's socket and project `dock` with `podman run`. Each
way must list both projects, leave out the unlabelled container, and export
each project; every file loads with `docker-compose config` and meets the
Compose file format's JSON schema, and both ways write the same file. The
round trip, once per way: a marker file goes into every volume, the
containers are removed, the way's files are brought up with docker-compose
on podman's socket from the files' folder, and every recreated container is
compared with its original setting by setting (round_trip_checks.py); then
the recreated projects are exported again the same way and must give the
same bytes. Last, partial batches: a container removed between the listing
and the inspection costs one warning, and the export is the one without it.

Each comparison belongs to a named check, one per way: its name ends in
[shim] or [socket]. Checks listed in
podman_known_failures.py are expected to fail (and fail the run when they
pass). Exit status 0 when all pass, 1 otherwise, 77 when skipped (no root or
a missing program, outside CI; on CI these fail).
"""

import copy
import difflib
import pathlib
import re
import sys
from typing import NamedTuple

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "real_engine"))
sys.path.insert(0, str(HERE.parent / "compose_schema"))
import compose_world  # noqa: E402
import images  # noqa: E402
import podman_known_failures  # noqa: E402
import podman_scenarios  # noqa: E402
import private_podman  # noqa: E402
import private_runs  # noqa: E402
from round_trip_checks import (Report, check_compose_config, check_fixed_point, compare_recreated,  # noqa: E402
                               export_once, load_tools, pair_recreated, read_stackshot_argument, run_stackshot,
                               write_markers)

DOCKER_CLIENT = "/usr/bin/docker"  # Debian's docker.io
EXPORTS_PER_PROJECT = 3  # an unchanged stack must export to the same bytes each time
# The container removed between the listing and the inspection.
VANISHING = "dock-ferry"
LISTING = "Available stacks or Docker Compose projects to export:\n"
LOG_PREFIX = r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d "
INSPECTION_WARNING = "Warning: Error inspecting container %s: exit status %d"


class Way(NamedTuple):
    """One way of running stackshot on podman."""
    name: str
    folder: str  # the name of its folders in the run, and of its checks in the report
    docker: pathlib.Path  # what stackshot runs as `docker`
    env: dict  # stackshot's environment, PATH holding only docker
    listing_runs: list  # the docker runs of one listing, by their first argument
    gone_status: int  # the exit status of `docker inspect` for a container that is gone


class WayReport:
    """A report whose checks are one way's: each name ends in the way's."""

    def __init__(self, report, way):
        self.report = report
        self.suffix = " [%s]" % way.folder

    def record(self, check, subject, passed, detail=""):
        self.report.record(check + self.suffix, subject, passed, detail)

    def compare(self, check, subject, got, wanted):
        self.report.compare(check + self.suffix, subject, got, wanted)


def make_ways(podman):
    """The shim, and the docker client on the socket, each alone in a folder of its own."""
    shim_bin = podman.folder / "bin-shim"
    shim_bin.mkdir()
    shim = podman.write_shim(shim_bin / "docker")
    client_bin = podman.folder / "bin-client"
    client_bin.mkdir()
    (client_bin / "docker").symlink_to(DOCKER_CLIENT)
    common = {"HOME": str(podman.folder / "docker-config"), "LANG": "C.UTF-8"}
    return [
        # docker's form of the listing fails on podman, which takes the second.
        Way("podman as docker", "shim", shim, {**common, "PATH": str(shim_bin)}, ["ps", "ps", "inspect"],
            125),
        Way("docker on podman's socket", "socket", client_bin / "docker", podman.env(PATH=str(client_bin)),
            ["ps", "inspect"], 1),
    ]


def wrapped_env(way, folder, before_exec):
    """way's environment with `docker` a script that runs the shell lines
    before_exec ($REAL is the way's docker) and then execs the way's docker."""
    folder.mkdir()
    script = folder / "docker"
    script.write_text("#!/bin/sh\nREAL='%s'\n%s\nexec \"$REAL\" \"$@\"\n" % (way.docker, before_exec))
    script.chmod(0o755)
    return {**way.env, "PATH": str(folder)}


def check_listing(report, way, tools, work):
    call_log = work / "docker-calls"
    env = wrapped_env(way, work / "bin-logged", "printf '%%s\\n' \"$1\" >> '%s'" % call_log)
    call_log.write_text("")
    result = run_stackshot(tools.stackshot, env, work)
    report.compare("docker runs", "listing", call_log.read_text().splitlines(), way.listing_runs)
    wanted = LISTING + "".join("- %s\n" % name for name in podman_scenarios.listed_stacks())
    report.compare("listing", "stacks, in order, without the unlabelled container",
                   (result.returncode, result.stdout, result.stderr), (0, wanted, ""))
    # An export adds one run: the images' defaults, all in one.
    call_log.write_text("")
    project = podman_scenarios.COMPOSE_PROJECT
    run_stackshot(tools.stackshot, env, work, "-s", project, "-o", "counted.yml")
    report.compare("docker runs", "export of %s" % project, call_log.read_text().splitlines(),
                   way.listing_runs + ["image"])


def export_projects(report, world, tools, env, folder):
    """Each project exported a few times into folder; the files by project."""
    files = {}
    for project in podman_scenarios.exported_projects():
        texts = [export_once(report, tools, env, folder, project) for _ in range(EXPORTS_PER_PROJECT)]
        report.record("same bytes each export", project, all(t == texts[0] for t in texts),
                      "%d exports of the unchanged stack differ" % len(texts))
        if texts[0]:
            check_compose_config(report, world, folder, project)
        files[project] = texts[0]
    return files


def podman_view(container):
    """container as the comparison reads it. Podman does not keep the order
    of the environment when it creates a container, and puts the container's
    host name into it (a recreated container has another); its stop timeout
    when nothing was asked depends on the client that made the container
    (0 through the API, 10 through `podman run`)."""
    view = copy.deepcopy(container)
    own_hostname = "HOSTNAME=%s" % view["Config"].get("Hostname")
    view["Config"]["Env"] = sorted(e for e in view["Config"].get("Env") or [] if e != own_hostname)
    if view["Config"].get("StopTimeout") in (0, 10):
        view["Config"]["StopTimeout"] = None
    return view


def inspect_originals(world):
    return {p: world.inspect(world.project_containers(p)) for p in podman_scenarios.exported_projects()}


def remove_containers(world, projects):
    ids = [i for project in projects for i in world.project_containers(project)]
    if ids:
        world.engine.run(["rm", "--force", "--time", "0", *ids])


def recreate_and_compare(report, world, originals, folder):
    """Brings the files in folder up in place of the containers of the
    projects and compares the new containers with originals; the projects
    that came back."""
    remove_containers(world, originals)
    pairs, recreated = [], []
    for project, old_containers in sorted(originals.items()):
        result = world.compose(project, folder / (project + ".yml"), "up", "-d", cwd=folder)
        report.record("recreate", project, result.returncode == 0,
                      " | ".join(result.stderr.strip().splitlines()[-3:] + world.engine.read_errors()))
        if result.returncode != 0:
            continue
        recreated.append(project)
        pairs += pair_recreated(report, world, project, old_containers, podman_view)
    compare_recreated(report, world.engine, pairs)
    return recreated


def check_partial_batch(report, world, way, tools, work):
    """A container of project dock removed right after the listing: the
    export warns once about it and writes the file it writes without it."""
    project = podman_scenarios.HAND_LABELLED_PROJECT
    folder = work / "partial"
    folder.mkdir()
    without = run_stackshot(tools.stackshot, way.env, folder, "-s", project, "-o", "without.yml")
    vanishing = world.engine.run(["run", "-d", "--name", VANISHING, "--label",
                                  "%s=%s" % (podman_scenarios.PROJECT_LABEL, project),
                                  podman_scenarios.SLEEPER]).stdout.strip()
    # Only after a listing that worked: podman refuses docker's first form.
    env = wrapped_env(way, work / "bin-vanishing",
                      'if [ "$1" = ps ]; then "$REAL" "$@"; status=$?\n'
                      '  [ $status -eq 0 ] && "$REAL" rm --force %s >/dev/null 2>&1\n'
                      '  exit $status\nfi' % VANISHING)
    result = run_stackshot(tools.stackshot, env, folder, "-s", project, "-o", project + ".yml")
    world.engine.run(["rm", "--force", "--time", "0", VANISHING], check=False)
    success = ("docker-compose.yml generated successfully for Docker Compose project '%s' in %s.yml\n"
               % (project, project))
    report.compare("partial batch", "export status and message", (result.returncode, result.stdout), (0, success))
    warning = INSPECTION_WARNING % (vanishing[:12], way.gone_status)
    report.record("partial batch", "one warning, for the vanished container",
                  re.fullmatch(LOG_PREFIX + re.escape(warning) + "\n", result.stderr),
                  "stderr: %r, wanted %r" % (result.stderr, warning))
    written = folder / (project + ".yml")
    report.record("partial batch", "the file without the vanished container",
                  without.returncode == 0 and written.is_file()
                  and written.read_text() == (folder / "without.yml").read_text(),
                  "export without it: %d %s" % (without.returncode, without.stderr.strip()))


def run_checks(report, world, tools, ways):
    exports = {}
    for way in ways:
        work = world.engine.folder / way.folder
        work.mkdir()
        (work / "exports").mkdir()
        way_report = WayReport(report, way)
        check_listing(way_report, way, tools, work)
        exports[way.folder] = export_projects(way_report, world, tools, way.env, work / "exports")
    first, second = ways
    for project in podman_scenarios.exported_projects():
        one, other = exports[first.folder][project], exports[second.folder][project]
        diff = difflib.unified_diff(one.splitlines(keepends=True), other.splitlines(keepends=True),
                                    first.name, second.name)
        report.record("same file both ways", project, one and one == other,
                      "no file from one way" if not (one and other) else
                      "the files differ:\n" + "".join("          " + line for line in diff).rstrip("\n"))

    originals = inspect_originals(world)
    write_markers([c for containers in originals.values() for c in containers])
    for way in ways:
        way_report = WayReport(report, way)
        folder = world.engine.folder / way.folder / "exports"
        recreated = recreate_and_compare(way_report, world, originals, folder)
        check_fixed_point(way_report, world, tools, way.env, folder, recreated)
    for way in ways:
        check_partial_batch(WayReport(report, way), world, way, tools,
                            world.engine.folder / way.folder)


def main():
    private_runs.exit_cleanly_on_signals()
    stackshot = read_stackshot_argument()

    tools, missing = load_tools(stackshot)
    problem = (private_podman.find_prerequisite_problem((DOCKER_CLIENT, "docker-compose"))
               or images.find_busybox_problem() or missing)
    if problem:
        private_runs.give_up(problem)

    report = Report()
    podman = private_podman.PrivatePodman(DOCKER_CLIENT)
    try:
        try:
            podman.start()
            world = podman_scenarios.World(podman, compose_world.find_docker_compose())
            podman_scenarios.bring_up(world)
        except (private_runs.EngineError, RuntimeError) as error:
            # Podman that cannot run containers here fails the suite, never skips it.
            print("FAIL: the private podman could not run the sample containers: %s" % error, flush=True)
            sys.exit(1)
        print("private podman %s at %s" % (podman.server_version, podman.docker_host), flush=True)
        run_checks(report, world, tools, make_ways(podman))
    finally:
        for problem in podman.stop():
            report.record("cleanup", "private podman", False, problem)
    sys.exit(report.summarise(podman_known_failures.KNOWN_FAILURES,
                              "tests/real_podman/podman_known_failures.py"))


if __name__ == "__main__":
    main()
