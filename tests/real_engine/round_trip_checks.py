"""The checks of a round trip through a real engine, shared by the suites
of docker and podman: a report of named checks, exports checked against
docker-compose and the Compose file format's JSON schema, and the
comparison of a recreated container with its original, setting by setting.

A world, as these functions take it, has compose(project, file, *args,
cwd=...) and inspect(ids); an engine has run(args, check=...)."""

import argparse
import difflib
import pathlib
import subprocess
from typing import NamedTuple

import compose_schema

MARKER_FILE = "stackshot-marker"
PROFILE_WRITTEN = "seccomp profile of service %s written to %s\n"
COMPOSE_LABEL_PREFIX = "com.docker.compose."  # compose's own labels, set anew on every up


class Report:
    """Results by check name: each a list of (subject, passed, detail)."""

    def __init__(self):
        self.results = {}

    def record(self, check, subject, passed, detail=""):
        self.results.setdefault(check, []).append((subject, bool(passed), detail))

    def compare(self, check, subject, got, wanted):
        self.record(check, subject, got == wanted, "" if got == wanted else
                    "got %r, the original had %r" % (got, wanted))

    def summarise(self, known, known_file):
        """Prints one block per check; the exit status."""
        status = 0
        for name in known:
            if name not in self.results:
                print("FAIL  %s lists %r, which is not a check of this suite" % (known_file, name))
                status = 1
        for name in sorted(self.results):
            failures = [r for r in self.results[name] if not r[1]]
            count = len(self.results[name])
            if name in known and failures:
                print("known failure  %s (%d of %d fail)" % (name, len(failures), count))
            elif name in known:
                print("FAIL  %s: listed as a known failure but passes now (%d subjects); "
                      "take it off KNOWN_FAILURES in %s" % (name, count, known_file))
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


def inline_profiles(containers):
    """Service key -> seccomp profile, for each container whose SecurityOpt
    holds one inline: `seccomp=` followed by the profile's JSON text, the
    form docker reports whatever file the profile came from."""
    profiles = {}
    for container in containers:
        for entry in container["HostConfig"].get("SecurityOpt") or []:
            value = entry[len("seccomp="):] if entry.startswith(("seccomp=", "seccomp:")) else ""
            if value.startswith("{"):
                profiles[container["Name"].lstrip("/")] = value
    return profiles


def profile_file_name(service):
    return "seccomp-%s.json" % service


def read_bytes(path):
    try:
        return path.read_bytes()
    except OSError as error:
        return "not readable: %s" % error.strerror


def export_once(report, tools, env, cwd, project, profiles=None, subfolder=""):
    """One export of project, run in cwd, into SUBFOLDER/PROJECT.yml
    (subfolder "" or ending in "/"); its text ("" when it failed), checked
    against the schema, and its profiles (service -> text, none by default)
    beside it."""
    profiles = profiles or {}
    output = subfolder + project + ".yml"
    folder = cwd / subfolder if subfolder else cwd
    result = run_stackshot(tools.stackshot, env, cwd, "-s", project, "-o", output)
    # One line per profile, in the file's order of services: for the suite's
    # service keys, their plain sorted order.
    lines = "".join(PROFILE_WRITTEN % (service, subfolder + profile_file_name(service))
                    for service in sorted(profiles))
    success = ("docker-compose.yml generated successfully for Docker Compose project '%s' in %s\n"
               % (project, output))
    report.compare("export", project, (result.returncode, result.stdout, result.stderr), (0, lines + success, ""))
    if result.returncode != 0:
        return ""
    for service, profile in sorted(profiles.items()):
        report.compare("seccomp profile file", "%s (%s)" % (service, folder.name),
                       read_bytes(folder / profile_file_name(service)), (profile + "\n").encode())
    text = (folder / (project + ".yml")).read_text()
    problems = tools.schema.problems(tools.yaml.safe_load(text))
    report.record("compose schema", "%s (%s)" % (project, folder.name), not problems, problems)
    return text


def check_folder_files(report, folder, projects, profiles):
    """The folder holds each project's file and profiles, and nothing else:
    no file half written or left over from writing one."""
    wanted = {project + ".yml" for project in projects}
    wanted |= {profile_file_name(service) for project in projects for service in profiles.get(project, {})}
    present = {path.name for path in folder.iterdir() if not path.is_dir()}
    report.record("files of the exports", folder.name, present == wanted,
                  "unexpected: %s; missing: %s" % (sorted(present - wanted), sorted(wanted - present)))


def check_compose_config(report, world, folder, project):
    # From the file's own folder: compose reads a profile's path from there.
    loaded = world.compose(project, project + ".yml", "config", cwd=folder)
    report.record("compose config", "%s (%s)" % (project, folder.name),
                  loaded.returncode == 0 and "WARNING" not in loaded.stderr, loaded.stderr.strip())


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


def unset(value):
    """Docker reports a setting nobody made as null, "", [], {}, 0 or false,
    depending on the field and on the client that created the container; all
    of them mean the same: not set."""
    return None if value in (None, "", [], {}, 0, False) else value


def compare_fields(report, check, name, old, new, readings):
    """Compares fields of two sections (Config, HostConfig), each read through
    its function of readings; the detail names only the fields that differ."""
    wrong = []
    for field, read in readings.items():
        was, now = read(old.get(field)), read(new.get(field))
        if was != now:
            wrong.append("%s: got %r, the original had %r" % (field, now, was))
    report.record(check, name, not wrong, "; ".join(wrong))


def fields(*names, read=unset):
    """Readings for compare_fields: the same one for each field named."""
    return {field: read for field in names}


def own_labels(labels):
    return {key: value for key, value in (labels or {}).items() if not key.startswith(COMPOSE_LABEL_PREFIX)}


def own_hostname(container):
    """The hostname the container was given, None when it has docker's: its
    short ID, or in another container's or the host's namespace whatever that
    one has."""
    host = container["HostConfig"]
    if host.get("UTSMode") == "host" or host["NetworkMode"] == "host" or host["NetworkMode"].startswith("container:"):
        return None
    hostname = container["Config"]["Hostname"]
    return None if hostname == container["Id"][:12] else hostname


def compare_config(report, name, old, new):
    """The Config settings, each family one check: what the container set
    beyond its image must come back, and what it kept of the image stays the
    image's."""
    was, now = old["Config"], new["Config"]
    report.compare("container name", name, new["Name"], old["Name"])
    compare_fields(report, "config: command and entry point", name, was, now, fields("Cmd", "Entrypoint"))
    compare_fields(report, "config: user and working directory", name, was, now, fields("User", "WorkingDir"))
    compare_fields(report, "config: labels", name, was, now, {"Labels": own_labels})
    compare_fields(report, "config: healthcheck", name, was, now, fields("Healthcheck"))
    compare_fields(report, "config: stop signal and timeout", name, was, now,
                   {"StopSignal": unset, "StopTimeout": lambda value: value})
    compare_fields(report, "config: terminal and stdin", name, was, now, fields("Tty", "OpenStdin"))
    compare_fields(report, "config: hostname and domain", name,
                   {"Hostname": own_hostname(old), "Domainname": was.get("Domainname")},
                   {"Hostname": own_hostname(new), "Domainname": now.get("Domainname")},
                   fields("Hostname", "Domainname"))
    compare_fields(report, "config: exposed ports", name, was, now,
                   {"ExposedPorts": lambda ports: sorted(ports or {})})
    compare_fields(report, "config: mac address", name, was, now, fields("MacAddress"))


def namespace_modes(host, names):
    """PidMode, IpcMode and UTSMode by what they mean: a mode that joins
    another container names its ID, which changes when that container is
    recreated; its name stays. names: container ID -> name."""
    modes = {}
    for field in ("PidMode", "IpcMode", "UTSMode"):
        mode = host.get(field) or ""
        if mode.startswith("container:"):
            joined = mode[len("container:"):]
            mode = "container:" + names.get(joined, "(not a container of the run: %s)" % joined[:12])
        modes[field] = mode
    return modes


def compare_host_config(report, name, old, new, old_names, new_names):
    """The HostConfig settings, each family one check."""
    was, now = old["HostConfig"], new["HostConfig"]
    compare_fields(report, "host: capabilities and security", name, was, now,
                   fields("CapAdd", "CapDrop", "Privileged", "SecurityOpt", "ReadonlyRootfs", "Init"))
    compare_fields(report, "host: devices", name, was, now, fields("Devices", "DeviceCgroupRules"))
    compare_fields(report, "host: dns and hosts", name, was, now,
                   fields("Dns", "DnsSearch", "DnsOptions", "ExtraHosts"))
    # compose writes ulimits from a mapping, so their order is compose's.
    compare_fields(report, "host: kernel settings", name, was, now,
                   {"ShmSize": unset, "Sysctls": unset,
                    "Ulimits": lambda limits: sorted(limits or [], key=lambda limit: limit["Name"])})
    compare_fields(report, "host: logging", name, was, now, fields("LogConfig"))
    compare_fields(report, "host: namespaces", name, namespace_modes(was, old_names),
                   namespace_modes(now, new_names), fields("PidMode", "IpcMode", "UTSMode"))
    # 0 keeps the container out of swap; only null and -1 leave it to the kernel.
    compare_fields(report, "host: memory", name, was, now,
                   {**fields("Memory", "MemoryReservation", "MemorySwap", "OomKillDisable", "OomScoreAdj"),
                    "MemorySwappiness": lambda value: None if value in (None, -1) else value})
    compare_fields(report, "host: cpu", name, was, now,
                   fields("NanoCpus", "CpuShares", "CpusetCpus", "CpuPeriod", "CpuQuota"))
    # null, 0 and -1 all mean no limit.
    compare_fields(report, "host: pids limit", name, was, now,
                   {"PidsLimit": lambda value: value if value and value > 0 else None})
    compare_fields(report, "host: groups", name, was, now, fields("GroupAdd"))
    compare_fields(report, "host: runtime", name, was, now, fields("Runtime"))


def compare_endpoints(report, name, old, new):
    """Static addresses and links, on each network of the original."""
    new_networks = new["NetworkSettings"]["Networks"] or {}
    for network, endpoint in sorted((old["NetworkSettings"]["Networks"] or {}).items()):
        subject = "%s on %s" % (name, network)
        counterpart = new_networks.get(network) or {}
        addresses = {key: value for key, value in (endpoint.get("IPAMConfig") or {}).items() if value}
        if addresses:
            report.compare("static addresses", subject,
                           {key: value for key, value in (counterpart.get("IPAMConfig") or {}).items() if value},
                           addresses)
        if endpoint.get("Links"):
            report.compare("links", subject, sorted(counterpart.get("Links") or []), sorted(endpoint["Links"]))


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


def pair_recreated(report, world, project, old_containers, view=lambda container: container):
    """The containers that came up for project, each matched to its original
    of old_containers by service: (name, old, new), both as view reads them;
    a `recreate` result per original."""
    by_service = {c["Config"]["Labels"].get("com.docker.compose.service"): c
                  for c in world.inspect(world.project_containers(project))}
    pairs = []
    for old in old_containers:
        name = old["Name"].lstrip("/")
        new = by_service.get(name)
        report.record("recreate", name, new is not None, "no container for service %s" % name)
        if new is not None:
            pairs.append((name, view(old), view(new)))
    return pairs


def compare_recreated(report, engine, pairs):
    """Every comparison of each recreated container with its original, the
    volume markers included; pairs as pair_recreated gives them."""
    recreated_by_old_id = {old["Id"]: new["Id"] for _, old, new in pairs}

    def counterpart_id(old_id):
        return recreated_by_old_id.get(old_id, "(the recreated %s)" % old_id[:12])

    old_names = {old["Id"]: name for name, old, _ in pairs}
    new_names = {new["Id"]: new["Name"].lstrip("/") for _, _, new in pairs}
    for name, old, new in pairs:
        compare_containers(report, name, old, new, counterpart_id)
        compare_config(report, name, old, new)
        compare_host_config(report, name, old, new, old_names, new_names)
        compare_endpoints(report, name, old, new)
        check_markers(report, engine, name, old, new)


def check_fixed_point(report, world, tools, env, exports, projects, profiles=None):
    """Each recreated project exported again must give the first export's
    bytes, its profiles' included: what the file brought back is all the file
    holds. This export is run from the first one's folder, into a folder below."""
    profiles = profiles or {}
    again = exports / "again"
    again.mkdir()
    for project in projects:
        first = (exports / (project + ".yml")).read_text()
        second = export_once(report, tools, env, exports, project, profiles.get(project), again.name + "/")
        diff = difflib.unified_diff(first.splitlines(keepends=True), second.splitlines(keepends=True),
                                    "first export", "export of the recreated stack")
        report.record("fixed point", project, second == first,
                      "the second export differs:\n" + "".join("          " + line for line in diff).rstrip("\n"))
        if second != first:
            check_compose_config(report, world, again, project)
        for service in sorted(profiles.get(project, {})):
            name = profile_file_name(service)
            was, now = read_bytes(exports / name), read_bytes(again / name)
            report.record("fixed point", "%s %s" % (project, name), isinstance(was, bytes) and now == was,
                          "got %r, the first export wrote %r" % (now, was))
    check_folder_files(report, again, projects, profiles)


class Tools(NamedTuple):
    stackshot: str
    yaml: object  # the PyYAML module
    schema: compose_schema.ComposeSchema


def load_tools(stackshot):
    """The checks' tools: (Tools, None), or (None, which module is missing)."""
    try:
        import yaml
    except ImportError:
        return None, "PyYAML is not installed (python3-yaml)"
    try:
        import jsonschema
    except ImportError:
        return None, "jsonschema is not installed (python3-jsonschema)"
    return Tools(stackshot, yaml, compose_schema.ComposeSchema(jsonschema)), None


def read_stackshot_argument():
    """The program under test, from the suite's command line (--stackshot PATH), as an absolute path."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--stackshot", required=True)
    return str(pathlib.Path(parser.parse_args().stackshot).resolve())
