#!/usr/bin/python3
"""stackshot against a real Docker engine: does `up` on the exported file give
the stack back?

    test_round_trip.py --stackshot PATH

On a private engine (private_engine.py) the sample stacks of scenarios.py are
brought up. Then: the listing must name every project and the swarm stack and
leave out the unlabelled container; the swarm stack is refused; each project
exports, and the file loads with `docker-compose config`. The round trip: a
marker file goes into every volume, the original containers are removed (their
networks and volumes stay), each exported file is brought up with
`docker-compose -p NAME -f FILE up -d`, and every recreated container is
compared with its original on what the file carries; every marker must still
be there.

Each comparison belongs to a named check. Checks listed in known_failures.py
are expected to fail (and fail the run when they pass); every other check must
pass. Exit status 0 when so, 1 otherwise, 77 when skipped (not root, or
something missing, outside CI).
"""

import argparse
import pathlib
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import images  # noqa: E402
import known_failures  # noqa: E402
import private_engine  # noqa: E402
import scenarios  # noqa: E402

MARKER_FILE = "stackshot-marker"
EXPORTS_PER_PROJECT = 3  # unchanged stacks must export to the same bytes each time
SWARM_REFUSAL = ("Warning: The stack '%s' appears to be a Docker Swarm stack. Export functionality for "
                 "Swarm stacks may not provide complete configurations.\nSkipping export for Docker Swarm "
                 "stacks. Please use `docker stack` commands directly for managing Swarm stacks.\n")


class Report:
    """Results by check name: each a list of (subject, passed, detail)."""

    def __init__(self):
        self.results = {}

    def record(self, check, subject, passed, detail=""):
        self.results.setdefault(check, []).append((subject, bool(passed), detail))

    def compare(self, check, subject, got, wanted):
        self.record(check, subject, got == wanted, "" if got == wanted else
                    "got %r, the original had %r" % (got, wanted))

    def summarise(self, known):
        """Prints one block per check; the exit status."""
        status = 0
        for name in known:
            if name not in self.results:
                print("FAIL  known_failures.py lists %r, which is not a check of this suite" % name)
                status = 1
        for name in sorted(self.results):
            failures = [r for r in self.results[name] if not r[1]]
            count = len(self.results[name])
            if name in known and failures:
                print("known failure  %s (%d of %d fail)" % (name, len(failures), count))
            elif name in known:
                print("FAIL  %s: listed as a known failure but passes now (%d subjects); "
                      "take it off KNOWN_FAILURES in tests/real_engine/known_failures.py" % (name, count))
                status = 1
            elif failures:
                print("FAIL  %s (%d of %d fail)" % (name, len(failures), count))
                status = 1
            else:
                print("ok    %s (%d)" % (name, count))
            for subject, _, detail in failures:
                print("        %s: %s" % (subject, detail))
        return status


def run_stackshot(stackshot, env, cwd, *args):
    return subprocess.run([stackshot, *args], env=env, cwd=cwd, capture_output=True, text=True, timeout=120)


def volume_destination(entry):
    pieces = str(entry).split(":")
    return pieces[1] if len(pieces) > 1 else pieces[0]


def check_volume_order(report, yaml, project, texts):
    services = (yaml.safe_load(texts[0]) or {}).get("services") or {}
    with_volumes = {name: s["volumes"] for name, s in services.items() if len(s.get("volumes") or []) > 1}
    if not with_volumes:
        return
    problems = []
    if any(text != texts[0] for text in texts):
        problems.append("%d exports of the unchanged stack differ" % len(texts))
    for name, volumes in sorted(with_volumes.items()):
        destinations = [volume_destination(v) for v in volumes]
        if destinations != sorted(destinations):
            problems.append("%s: volumes not in order of destination: %s" % (name, destinations))
    report.record("stable volume order", project, not problems, "; ".join(problems))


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


def export_projects(report, world, yaml, stackshot, env, exports):
    """Each project exported a few times; the file of each, read back by compose."""
    for project in scenarios.exported_projects():
        texts = []
        for _ in range(EXPORTS_PER_PROJECT):
            result = run_stackshot(stackshot, env, exports, "-s", project, "-o", project + ".yml")
            success = ("docker-compose.yml generated successfully for Docker Compose project '%s' in %s.yml\n"
                       % (project, project))
            report.compare("export", project, (result.returncode, result.stdout, result.stderr), (0, success, ""))
            texts.append((exports / (project + ".yml")).read_text() if result.returncode == 0 else "")
        check_volume_order(report, yaml, project, texts)
        loaded = world.compose(project, exports / (project + ".yml"), "config", cwd=exports)
        report.record("compose config", project, loaded.returncode == 0 and "WARNING" not in loaded.stderr,
                      loaded.stderr.strip())


def port_bindings(container):
    bindings = container["HostConfig"].get("PortBindings") or {}
    return {port: [(b.get("HostIp", ""), b.get("HostPort", "")) for b in targets]
            for port, targets in bindings.items() if targets}


def storage_mounts(container, skipped_destinations):
    return sorted((m["Type"], m.get("Name") if m["Type"] == "volume" else m["Source"], m["Destination"], m["RW"])
                  for m in container.get("Mounts") or []
                  if m["Type"] in ("bind", "volume") and m["Destination"] not in skipped_destinations)


def tmpfs_mount_destinations(container):
    return sorted(m["Destination"] for m in container.get("Mounts") or [] if m["Type"] == "tmpfs")


def compare_containers(report, name, old, new, counterpart_id):
    """Every comparison of one recreated container with its original."""
    report.compare("image", name, new["Image"], old["Image"])
    if "@" in old["Config"]["Image"]:
        report.compare("image pinned by digest", name, new["Config"]["Image"], old["Config"]["Image"])
    report.compare("environment", name, new["Config"]["Env"] or [], old["Config"]["Env"] or [])
    report.compare("ports", name, port_bindings(new), port_bindings(old))

    old_tmpfs = old["HostConfig"].get("Tmpfs") or {}
    new_tmpfs = new["HostConfig"].get("Tmpfs") or {}
    old_tmpfs_mounts = tmpfs_mount_destinations(old)
    in_memory = set(old_tmpfs) | set(old_tmpfs_mounts)
    report.compare("mounts", name, storage_mounts(new, in_memory), storage_mounts(old, in_memory))
    if old_tmpfs:
        report.compare("tmpfs option", name, {path: new_tmpfs.get(path) for path in old_tmpfs}, old_tmpfs)
    if old_tmpfs_mounts:
        on_disk = {m["Destination"] for m in new.get("Mounts") or [] if m["Type"] == "volume"}
        kept = [d for d in old_tmpfs_mounts
                if (d in new_tmpfs or d in tmpfs_mount_destinations(new)) and d not in on_disk]
        report.compare("tmpfs mount", name, kept, old_tmpfs_mounts)

    mode = old["HostConfig"]["NetworkMode"]
    if mode.startswith("container:"):
        report.compare("shared network mode", name, new["HostConfig"]["NetworkMode"],
                       "container:%s" % counterpart_id(mode[len("container:"):]))
    else:
        report.compare("networks", name, sorted(new["NetworkSettings"]["Networks"] or {}),
                       sorted(old["NetworkSettings"]["Networks"] or {}))
        if mode in ("host", "none"):
            report.compare("network mode", name, new["HostConfig"]["NetworkMode"], mode)
    new_networks = new["NetworkSettings"]["Networks"] or {}
    for network, endpoint in sorted((old["NetworkSettings"]["Networks"] or {}).items()):
        # The container's own name and ID answer anyway; the others are what the file must carry.
        wanted = sorted({a for a in endpoint.get("Aliases") or [] if a != name and not old["Id"].startswith(a)})
        if wanted:
            answering = set((new_networks.get(network) or {}).get("Aliases") or [])
            report.compare("network aliases", "%s on %s" % (name, network),
                           [a for a in wanted if a in answering], wanted)

    old_restart, new_restart = old["HostConfig"]["RestartPolicy"], new["HostConfig"]["RestartPolicy"]
    report.compare("restart policy", name, new_restart["Name"], old_restart["Name"])
    if old_restart["Name"] == "on-failure":
        report.compare("restart retry count", name, new_restart["MaximumRetryCount"],
                       old_restart["MaximumRetryCount"])

    new_binds = {m["Destination"]: m for m in new.get("Mounts") or [] if m["Type"] == "bind"}
    for mount in old.get("Mounts") or []:
        if mount["Type"] == "bind" and mount.get("Propagation") not in ("", "rprivate", None):
            report.compare("bind propagation", "%s %s" % (name, mount["Destination"]),
                           (new_binds.get(mount["Destination"]) or {}).get("Propagation"), mount["Propagation"])


def write_markers(originals):
    """A marker file in every volume of the originals, written through the engine's own folder."""
    for container in originals:
        for mount in container.get("Mounts") or []:
            if mount["Type"] == "volume":
                pathlib.Path(mount["Source"], MARKER_FILE).write_text(mount["Name"] + "\n")


def check_markers(report, engine, name, old, new):
    for mount in old.get("Mounts") or []:
        if mount["Type"] == "volume":
            shown = engine.run(["exec", new["Id"], "cat", mount["Destination"] + "/" + MARKER_FILE], check=False)
            report.compare("markers", "%s %s" % (name, mount["Destination"]),
                           shown.stdout if shown.returncode == 0 else shown.stderr.strip(), mount["Name"] + "\n")


def recreate_and_compare(report, world, exports):
    originals = {p: world.inspect(world.project_containers(p)) for p in scenarios.exported_projects()}
    every = [c for containers in originals.values() for c in containers]
    write_markers(every)
    world.engine.run(["rm", "-f", *[c["Id"] for c in every]])
    recreated_by_old_id = {}
    pairs = []
    for project, old_containers in sorted(originals.items()):
        # The pinned image has no tag to pull by: its project comes back only
        # when the file carries the digest.
        check = "image pinned by digest" if project == "pinned" else "recreate"
        result = world.compose(project, exports / (project + ".yml"), "up", "-d", cwd=exports)
        report.record(check, project, result.returncode == 0, " | ".join(result.stderr.strip().splitlines()[-2:]))
        if result.returncode != 0:
            continue
        by_service = {c["Config"]["Labels"].get("com.docker.compose.service"): c
                      for c in world.inspect(world.project_containers(project))}
        for old in old_containers:
            name = old["Name"].lstrip("/")
            new = by_service.get(name)
            report.record("recreate", name, new is not None, "no container for service %s" % name)
            if new is not None:
                recreated_by_old_id[old["Id"]] = new["Id"]
                pairs.append((name, old, new))

    def counterpart_id(old_id):
        return recreated_by_old_id.get(old_id, "(the recreated %s)" % old_id[:12])

    for name, old, new in pairs:
        compare_containers(report, name, old, new, counterpart_id)
        check_markers(report, world.engine, name, old, new)


def run_checks(report, world, yaml, stackshot):
    exports = world.engine.folder / "exports"
    exports.mkdir()
    call_log = world.engine.folder / "docker-calls"
    env = scenarios.stackshot_env(world, world.engine.folder / "bin", call_log)
    check_listing(report, stackshot, env, exports, call_log)
    export_projects(report, world, yaml, stackshot, env, exports)
    recreate_and_compare(report, world, exports)


def main():
    private_engine.exit_cleanly_on_signals()
    parser = argparse.ArgumentParser()
    parser.add_argument("--stackshot", required=True)
    args = parser.parse_args()
    stackshot = str(pathlib.Path(args.stackshot).resolve())

    problem = images.find_prerequisite_problem(("docker", "docker-compose"))
    try:
        import yaml
    except ImportError:
        problem = problem or "PyYAML is not installed (python3-yaml)"
    if problem:
        private_engine.give_up(problem)

    report = Report()
    engine = private_engine.PrivateEngine(shutil.which("docker"))
    try:
        try:
            engine.start()
        except private_engine.EngineError as error:
            print("FAIL: the private engine did not start: %s" % error)
            sys.exit(1)
        print("private engine %s at %s, client %s" % (engine.server_version, engine.docker_host, engine.docker),
          flush=True)
        world = scenarios.World(engine, scenarios.find_docker_compose())
        try:
            scenarios.bring_up(world)
            run_checks(report, world, yaml, stackshot)
        finally:
            scenarios.stop(world)
    finally:
        for problem in engine.stop():
            report.record("cleanup", "private engine", False, problem)
    sys.exit(report.summarise(known_failures.KNOWN_FAILURES))


if __name__ == "__main__":
    main()
