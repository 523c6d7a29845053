#!/usr/bin/python3
"""stackshot against a real Docker engine: does `up` on the exported file give
the stack back?

    test_round_trip.py --stackshot PATH

On a private engine (private_engine.py) the sample stacks of scenarios.py are
brought up. Then: the listing must name every project and the swarm stack and
leave out the unlabelled container; the swarm stack is refused; each project
exports, and the file loads with `docker-compose config` and meets the
Compose file format's JSON schema; a seccomp profile that docker reports
inline is written beside the file, as docker printed it. The round trip: a
marker file goes into every volume, the original containers are removed
(their networks and volumes stay), each exported file is brought up from its
own folder with
`docker-compose -p NAME -f NAME.yml up -d`, and every recreated container is
compared with its original on what the file carries, its whole Config and
HostConfig included; every marker must still be there. Then each recreated
project is exported again: the file must be the first one, byte for byte,
and so must its profiles.

Settings the machine refuses (scenarios.PROBES) are left out of the stacks,
one line each; so are those docker-compose 1.29 cannot write. On CI, a
refused setting that a project exists to show fails the run.

Each comparison belongs to a named check. Checks listed in known_failures.py
are expected to fail (and fail the run when they pass); every other check must
pass. Exit status 0 when so, 1 otherwise, 77 when skipped (not root, or
something missing, outside CI).
"""

import pathlib
import shutil
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "compose_schema"))
from round_trip_checks import (Report, check_compose_config, check_fixed_point, check_folder_files,  # noqa: E402
                               check_volume_order, compare_recreated, export_once, inline_profiles, load_tools,
                               pair_recreated, read_stackshot_argument, run_stackshot, write_markers)
import compose_world  # noqa: E402
import images  # noqa: E402
import known_failures  # noqa: E402
import private_engine  # noqa: E402
import private_runs  # noqa: E402
import scenarios  # noqa: E402

EXPORTS_PER_PROJECT = 3  # unchanged stacks must export to the same bytes each time
# Settings that docker-compose 1.29, which brings the files up here, has no
# key for: no round trip here can show them.
BEYOND_COMPOSE_1_29 = (
    "uts (a container in the host's UTS namespace): docker-compose 1.29 has no `uts` key",
    "healthcheck start_interval: docker-compose 1.29 has no such key (nor this engine's API 1.41 the field)",
)
SWARM_REFUSAL = ("Warning: The stack '%s' appears to be a Docker Swarm stack. Export functionality for "
                 "Swarm stacks may not provide complete configurations.\nSkipping export for Docker Swarm "
                 "stacks. Please use `docker stack` commands directly for managing Swarm stacks.\n")


def check_listing(report, stackshot, env, cwd, call_log):
    call_log.write_text("")
    result = run_stackshot(stackshot, env, cwd)
    # All listed containers inspected in one docker run: a batch that the real
    # client cannot answer would fall back to one run per container.
    report.compare("one inspection run", "listing", call_log.read_text().splitlines(), ["ps", "inspect"])
    listing = "Available stacks or Docker Compose projects to export:\n" + "".join(
        "- %s\n" % name for name in scenarios.listed_stacks())
    report.compare("listing", "stacks, in order, without the unlabelled container",
                   (result.returncode, result.stdout), (0, listing))
    report.compare("listing", "no warnings", result.stderr, "")
    refused = run_stackshot(stackshot, env, cwd, "-s", scenarios.SWARM_STACK, "-o", "swarm.yml")
    report.compare("swarm refusal", scenarios.SWARM_STACK,
                   (refused.returncode, refused.stdout, (cwd / "swarm.yml").exists()),
                   (0, SWARM_REFUSAL % scenarios.SWARM_STACK, False))


def export_projects(report, world, tools, env, exports, profiles):
    """Each project exported a few times; the file of each, read back by compose."""
    for project in scenarios.exported_projects():
        texts = [export_once(report, tools, env, exports, project, profiles[project])
                 for _ in range(EXPORTS_PER_PROJECT)]
        check_volume_order(report, tools.yaml, project, texts)
        check_compose_config(report, world, exports, project)
    check_folder_files(report, exports, scenarios.exported_projects(), profiles)


def recreate_and_compare(report, world, exports):
    """Brings each export up in place of its originals and compares; the projects that came back."""
    originals = {p: world.inspect(world.project_containers(p)) for p in scenarios.exported_projects()}
    every = [c for containers in originals.values() for c in containers]
    write_markers(every)
    world.engine.run(["rm", "-f", *[c["Id"] for c in every]])
    pairs = []
    recreated = []
    for project, old_containers in sorted(originals.items()):
        # The pinned image has no tag to pull by: its project comes back only
        # when the file carries the digest.
        check = "image pinned by digest" if project == "pinned" else "recreate"
        # As a user would: from the file's folder, where compose finds the profiles it names.
        result = world.compose(project, project + ".yml", "up", "-d", cwd=exports)
        report.record(check, project, result.returncode == 0, " | ".join(result.stderr.strip().splitlines()[-2:]))
        if result.returncode != 0:
            continue
        recreated.append(project)
        pairs += pair_recreated(report, world, project, old_containers)
    compare_recreated(report, world.engine, pairs)
    return recreated


def check_essential_settings(report, world):
    """On CI, a setting a project exists to show must not be left out: the
    project would then pass without showing anything."""
    if not private_runs.on_ci():
        return
    for probe, reason in world.refused:
        if probe.essential:
            report.record("essential settings", probe.setting, False, "%s (CI=true)" % reason)


def run_checks(report, world, tools):
    check_essential_settings(report, world)
    exports = world.engine.folder / "exports"
    exports.mkdir()
    call_log = world.engine.folder / "docker-calls"
    env = scenarios.stackshot_env(world, world.engine.folder / "bin", call_log)
    check_listing(report, tools.stackshot, env, exports, call_log)
    # What the files must carry beside them, from the originals.
    profiles = {project: inline_profiles(world.inspect(world.project_containers(project)))
                for project in scenarios.exported_projects()}
    export_projects(report, world, tools, env, exports, profiles)
    recreated = recreate_and_compare(report, world, exports)
    check_fixed_point(report, world, tools, env, exports, recreated, profiles)


def main():
    private_runs.exit_cleanly_on_signals()
    stackshot = read_stackshot_argument()

    tools, missing = load_tools(stackshot)
    problem = images.find_prerequisite_problem(("docker", "docker-compose")) or missing
    if problem:
        private_runs.give_up(problem)

    report = Report()
    engine = private_engine.PrivateEngine(shutil.which("docker"))
    try:
        try:
            engine.start()
        except private_runs.EngineError as error:
            print("FAIL: the private engine did not start: %s" % error)
            sys.exit(1)
        print("private engine %s at %s, client %s" % (engine.server_version, engine.docker_host, engine.docker),
          flush=True)
        world = scenarios.World(engine, compose_world.find_docker_compose())
        try:
            scenarios.bring_up(world)
            for line in world.skipped + ["not covered: " + line for line in BEYOND_COMPOSE_1_29]:
                print(line, flush=True)
            run_checks(report, world, tools)
        finally:
            scenarios.stop(world)
    finally:
        for problem in engine.stop():
            report.record("cleanup", "private engine", False, problem)
    sys.exit(report.summarise(known_failures.KNOWN_FAILURES, "tests/real_engine/known_failures.py"))


if __name__ == "__main__":
    main()
