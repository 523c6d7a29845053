#!/usr/bin/python3
"""Checks a written compose file against the compose file format's JSON
schema (tests/compose_schema/, the file read with PyYAML), then
loads it with docker-compose and checks that compose reads back what the
containers had.

usage: check_compose.py FILE EXPECTATION_JSON [FILE EXPECTATION_JSON ...]

Several files are checked in one run, their docker-compose runs side by
side, so a table of cases pays for one Python start and one compose run's
time. EXPECTATION_JSON maps each service name to what docker reported for
its container (every key optional, missing means empty):

  {"web": {"image": "nginx:1.25",
           "environment": ["TZ=UTC"],
           "networks": ["shop_default"],
           "aliases": {"shop_default": ["web"]},
           "volumes": [{"type": "bind", "source": "/srv", "destination": "/data", "rw": false,
                        "propagation": "rslave"},
                       {"type": "volume", "name": "data", "destination": "/var/lib", "rw": true},
                       {"type": "tmpfs", "destination": "/run"}],
           "tmpfs": ["/cache:size=1m"],
           "ports": [{"port": "80/tcp", "host_ip": "", "host_port": "8080"}],
           "restart": "on-failure:5",
           "addresses": {"shop_default": {"ipv4_address": "172.28.0.10"}},
           "own": {"container_name": "web", "command": ["serve"],
                   "healthcheck": {"test": ["CMD", "check"], "interval": "1m30s"}}}}

"image" is the reference compose must pull (a digest pin included).
"tmpfs" holds docker's --tmpfs members as PATH[:OPTIONS]; tmpfs mounts of
"volumes" must come back as tmpfs too, never as volumes. Volumes come back
in the order of their destinations. "network_mode", when given, is the mode
compose must read (service:NAME, container:NAME), and the service then has
no networks; "aliases" holds the aliases each network must give the service,
"addresses" the static addresses each network keeps for it. "own" holds
every other key compose must read for the service, with its value as the
container had it: dollars single, durations in any of compose's spellings
(1m30s and 90s are the same), a switched-off health check as
{"disable": true}, a custom seccomp profile inline as docker reports it
(seccomp=JSON; the file the written option names, beside the file, must hold
it and a line feed); compose must read no key beyond these and the ones above.

Exit status: 0 when every file meets the schema and compose accepts it and
reads it as expected, 1 with the differences on stdout, each under its
file's name, otherwise, 77 when docker-compose or Python's jsonschema is
not installed (the schema is still checked without docker-compose).
"""

import json
import os
import re
import pathlib
import shutil
import subprocess
import sys
import tempfile

import yaml

# Found from this script's own place, whatever the working directory.
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "compose_schema"))
import compose_schema  # noqa: E402
NOT_INSTALLED = 77

PREDEFINED_NETWORKS = {"host", "none", "bridge"}
RESTART_POLICIES = {"no", "always", "unless-stopped", "on-failure"}
PROPAGATIONS = {"rprivate", "private", "rshared", "shared", "rslave", "slave"}
# The keys of a service that the checks of their own above cover; "own"
# covers every other.
BASIC_KEYS = {"image", "environment", "network_mode", "networks", "ports", "restart", "volumes", "tmpfs"}
DURATION_UNITS = {"h": 3600 * 10**9, "m": 60 * 10**9, "s": 10**9, "ms": 10**6, "us": 10**3, "\u00b5s": 10**3,
                  "ns": 1}


def unescape_dollars(text):
    # config prints values with compose's $$ escape in place.
    return text.replace("$$", "$") if isinstance(text, str) else text


def unescape_all(value):
    if isinstance(value, dict):
        return {k: unescape_all(v) for k, v in value.items()}
    if isinstance(value, list):
        return [unescape_all(v) for v in value]
    return unescape_dollars(value)


def nanoseconds(text):
    """The nanoseconds of a duration as compose spells one (1m30s, 1500ms, 90s);
    the text itself when it is none."""
    pieces = re.findall(r"(\d+(?:\.\d+)?)(h|ms|us|\u00b5s|ns|m|s)", str(text))
    if not pieces or "".join(count + unit for count, unit in pieces) != str(text):
        return text
    return round(sum(float(count) * DURATION_UNITS[unit] for count, unit in pieces))


SECCOMP_OPTION = re.compile(r"seccomp[=:](.*)", re.DOTALL)


def profile_file_of(option):
    """The file a security option names as its seccomp profile, or None."""
    found = SECCOMP_OPTION.fullmatch(option) if isinstance(option, str) else None
    if not found or found.group(1).startswith("{") or found.group(1) in ("unconfined", "builtin"):
        return None
    return found.group(1)


def security_option(option, folder):
    """A security option as docker reports it: a seccomp profile file (which
    config names as seccomp:FILE) read back as the profile inline, without the
    line feed the file ends with; seccomp: spelled seccomp=."""
    found = SECCOMP_OPTION.fullmatch(option) if isinstance(option, str) else None
    if not found:
        return option
    profile = profile_file_of(option)
    if profile is None:
        return "seccomp=" + found.group(1)
    try:
        with open(os.path.join(folder, profile), encoding="utf-8", newline="") as f:
            content = f.read()
    except OSError as error:
        return f"seccomp profile {profile} unreadable: {error}"
    return "seccomp=" + (content[:-1] if content.endswith("\n") else content + " (no line feed at the end)")


def comparable(key, value, folder):
    """A key's value with compose's rewriting undone: config spells durations
    its own way (90s for 1m30s, 1500ms for 1s500ms), a switched-off health
    check as the test NONE, and a seccomp profile as the file holding it."""
    if key == "security_opt" and isinstance(value, list):
        return [security_option(option, folder) for option in value]
    if key == "healthcheck" and isinstance(value, dict):
        if value == {"disable": True}:
            return {"test": ["NONE"]}
        return {k: nanoseconds(v) if k in ("interval", "timeout", "start_period", "start_interval") else v
                for k, v in value.items()}
    if key == "stop_grace_period":
        return nanoseconds(value)
    return value


# Keys the written file holds on purpose that Debian's docker-compose 1.29
# predates and refuses: a health check's start_interval, a dependency's
# restart, and uts. compose gets a copy of the file without them, and they
# are not expected back from it; the schema check sees the file as written.
def without_newer_keys(service):
    service = json.loads(json.dumps(service))
    service.pop("uts", None)
    if isinstance(service.get("healthcheck"), dict):
        service["healthcheck"].pop("start_interval", None)
    if isinstance(service.get("depends_on"), dict):
        for dependency in service["depends_on"].values():
            if isinstance(dependency, dict):
                dependency.pop("restart", None)
    return service


def schema_problems(path):
    """What the file, read as YAML, breaks of the compose file format's
    schema, in one line; empty when nothing does."""
    try:
        import jsonschema
    except ImportError:
        print("Python's jsonschema is not installed (Debian python3-jsonschema)")
        sys.exit(NOT_INSTALLED)
    with open(path, encoding="utf-8") as f:
        document = yaml.safe_load(f)
    problems = compose_schema.ComposeSchema(jsonschema).problems(document)
    return ["schema: " + problems] if problems else []


def copy_for_compose(path, folder):
    """The file as docker-compose.yml in folder, without the keys compose
    1.29 predates (then written anew by PyYAML)."""
    target = os.path.join(folder, "docker-compose.yml")
    with open(path, encoding="utf-8") as f:
        document = yaml.safe_load(f)
    services = (document or {}).get("services") or {}
    # The profiles the file names, beside it as compose looks for them; a
    # missing one is left missing, for compose to refuse.
    for service in services.values():
        for option in (service or {}).get("security_opt") or []:
            profile = profile_file_of(option)
            source = os.path.join(os.path.dirname(path), profile) if profile else None
            if source and os.path.isfile(source):
                shutil.copyfile(source, os.path.join(folder, profile))
    older = {name: without_newer_keys(service) for name, service in services.items()}
    if older == services:
        shutil.copyfile(path, target)
    else:
        with open(target, "w", encoding="utf-8") as f:
            yaml.safe_dump(dict(document, services=older), f, allow_unicode=True)


def run_compose_configs(paths):
    """docker-compose config of every file, all running at once; None
    without docker-compose."""
    # PATH is the caller's choice (the end-to-end tests give the folder the
    # build found docker-compose in), and compose keeps it.
    search_path = os.environ.get("PATH", "")
    executable = shutil.which("docker-compose", path=search_path)
    if executable is None:
        return None
    with tempfile.TemporaryDirectory() as scratch:
        runs = []
        for index, path in enumerate(paths):
            folder = os.path.join(scratch, str(index))
            os.mkdir(folder)
            copy_for_compose(path, folder)
            # A bare environment: nothing can be substituted by accident, and
            # config never contacts an engine.
            environment = {"PATH": search_path, "HOME": folder, "COMPOSE_PROJECT_NAME": "check"}
            runs.append(subprocess.Popen([executable, "-f", "docker-compose.yml", "config"], cwd=folder,
                                         env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         text=True))
        results = []
        for run in runs:
            out, err = run.communicate()
            results.append(subprocess.CompletedProcess(run.args, run.returncode, out, err))
        return results


def environment_of(entries):
    result = {}
    for entry in entries:
        name, equals, value = entry.partition("=")
        result[name] = value if equals else None
    return result


def read_port(port):
    """(host ip, host port, container port, protocol) of one compose port."""
    if isinstance(port, dict):
        return (str(port.get("host_ip", "")), str(port.get("published", "")), str(port["target"]),
                port.get("protocol", "tcp"))
    text, _, protocol = str(port).partition("/")
    pieces = text.rsplit(":", 2)
    while len(pieces) < 3:
        pieces.insert(0, "")
    return (pieces[0], pieces[1], pieces[2], protocol or "tcp")


def expected_port(binding):
    port, _, protocol = binding["port"].partition("/")
    return (binding.get("host_ip", ""), binding.get("host_port", ""), port, protocol or "tcp")


def without_default_propagation(propagation):
    return "" if propagation in ("", "rprivate", None) else propagation


def read_volume(volume):
    """(source or None, destination, read-only, propagation) of one compose volume entry."""
    if isinstance(volume, dict):
        propagation = (volume.get("bind") or {}).get("propagation", "")
        return (volume.get("source"), volume["target"], bool(volume.get("read_only", False)),
                without_default_propagation(propagation))
    pieces = unescape_dollars(volume).split(":")
    if len(pieces) == 1:
        return (None, pieces[0], False, "")
    options = pieces[2].split(",") if len(pieces) > 2 else []
    propagation = next((o for o in options if o in PROPAGATIONS), "")
    return (pieces[0], pieces[1], "ro" in options, without_default_propagation(propagation))


def expected_volume(mount):
    kind = mount.get("type")
    read_only = not mount.get("rw", True)
    if kind in ("bind", "npipe"):
        propagation = mount.get("propagation", "") if kind == "bind" else ""
        return (mount["source"], mount["destination"], read_only, without_default_propagation(propagation))
    if kind == "volume":
        return (mount["name"], mount["destination"], read_only, "")
    # Other mounts survive as anonymous volumes at the same place.
    return (None, mount["destination"], False, "")


def expected_volumes_and_tmpfs(expected):
    """The volume entries compose must read, by destination, and the tmpfs
    entries: docker's --tmpfs members, then tmpfs mounts at other paths."""
    mounts = expected.get("volumes", [])
    volumes = [expected_volume(m) for m in sorted((m for m in mounts if m.get("type") != "tmpfs"),
                                                   key=lambda m: m["destination"].encode())]
    tmpfs = list(expected.get("tmpfs", []))
    listed = {entry.split(":", 1)[0] for entry in tmpfs}
    for mount in mounts:
        if mount.get("type") == "tmpfs" and mount["destination"] not in listed:
            tmpfs.append(mount["destination"])
            listed.add(mount["destination"])
    return volumes, tmpfs


def docker_accepts_restart(text):
    policy, colon, retries = text.partition(":")
    if not colon:
        return policy in RESTART_POLICIES
    return policy == "on-failure" and retries.isdigit()


def is_external(declarations, name):
    declaration = (declarations or {}).get(name)
    return isinstance(declaration, dict) and declaration.get("external") is True


def check_service(name, service, expected, config, folder, problems):
    def differ(what, got, wanted):
        if got != wanted:
            problems.append(f"{name}: {what} reads as {got!r}, the container had {wanted!r}")

    differ("image", unescape_dollars(service.get("image")), expected.get("image", ""))

    environment = {k: unescape_dollars(v) for k, v in (service.get("environment") or {}).items()}
    differ("environment", environment, environment_of(expected.get("environment", [])))

    differ("ports", [read_port(p) for p in service.get("ports", [])],
           [expected_port(b) for b in expected.get("ports", [])])

    volumes, tmpfs = expected_volumes_and_tmpfs(expected)
    differ("volumes", [read_volume(v) for v in service.get("volumes", [])], volumes)
    read_tmpfs = service.get("tmpfs", [])
    differ("tmpfs", [unescape_dollars(t) for t in ([read_tmpfs] if isinstance(read_tmpfs, str) else read_tmpfs)],
           tmpfs)
    for mount in expected.get("volumes", []):
        if mount.get("type") == "volume" and not is_external(config.get("volumes"), mount["name"]):
            problems.append(f"{name}: volume {mount['name']} is not declared external")

    networks = expected.get("networks", [])
    if "network_mode" in expected:
        differ("network_mode", service.get("network_mode"), expected["network_mode"])
        differ("networks", service.get("networks"), None)
    elif len(networks) == 1 and networks[0] in PREDEFINED_NETWORKS:
        differ("network_mode", service.get("network_mode"), networks[0])
        differ("networks", service.get("networks"), None)
    else:
        wanted = sorted(n for n in networks if n not in PREDEFINED_NETWORKS)
        differ("network_mode", service.get("network_mode"), None)
        differ("networks", sorted(service.get("networks") or {}), wanted)
        for network in wanted:
            if not is_external(config.get("networks"), network):
                problems.append(f"{name}: network {network} is not declared external")
        read_networks = service.get("networks") or {}
        if not isinstance(read_networks, dict):
            read_networks = {n: None for n in read_networks}
        aliases = {n: [unescape_dollars(a) for a in (e or {}).get("aliases", [])] for n, e in read_networks.items()}
        differ("aliases", aliases, {n: expected.get("aliases", {}).get(n, []) for n in wanted})
        # What each network keeps beside the aliases: its static addresses.
        addresses = {n: {k: v for k, v in (e or {}).items() if k != "aliases"} for n, e in read_networks.items()}
        differ("static addresses", addresses, {n: expected.get("addresses", {}).get(n, {}) for n in wanted})

    restart = expected.get("restart", "")
    differ("restart", service.get("restart"), restart or None)
    if "restart" in service and not docker_accepts_restart(str(service["restart"])):
        problems.append(f"{name}: docker refuses the restart policy {service['restart']!r}")

    own = without_newer_keys(expected.get("own", {}))
    read_own = {k: unescape_all(v) for k, v in service.items() if k not in BASIC_KEYS}
    differ("keys beyond the basic ones", sorted(read_own), sorted(own))
    for key in sorted(set(read_own) & set(own)):
        differ(key, comparable(key, read_own[key], folder), comparable(key, own[key], folder))


def check_file(path, expectation, result):
    """The problems of one file that meets the schema, given its
    docker-compose config run."""
    if result.returncode != 0:
        return [f"docker-compose refused the file (status {result.returncode}):\n{result.stderr}"]
    if "WARNING" in result.stderr:
        return [f"docker-compose warned about the file:\n{result.stderr}"]
    config = yaml.safe_load(result.stdout)
    services = config.get("services") or {}
    problems = []
    if sorted(services) != sorted(expectation):
        problems.append(f"services {sorted(services)}, expected {sorted(expectation)}")
    for name in sorted(set(services) & set(expectation)):
        check_service(name, services[name], expectation[name], config, os.path.dirname(path), problems)
    if problems:
        problems.append("docker-compose config printed:\n" + result.stdout)
    return problems


def main():
    arguments = sys.argv[1:]
    if not arguments or len(arguments) % 2 != 0:
        print(__doc__)
        return 2
    pairs = [(arguments[i], json.loads(arguments[i + 1])) for i in range(0, len(arguments), 2)]
    problems = {}
    for path, _ in pairs:
        broken = schema_problems(path)
        if broken:
            problems[path] = ["the file does not meet the compose file format's JSON schema:"] + broken
    results = run_compose_configs([path for path, _ in pairs])
    if results is not None:
        for (path, expectation), result in zip(pairs, results):
            if path not in problems:
                problems[path] = check_file(path, expectation, result)
    for path, _ in pairs:
        if problems.get(path):
            print(f"{path}:")
            for problem in problems[path]:
                print("  " + problem)
    if any(problems.values()):
        return 1
    return NOT_INSTALLED if results is None else 0


if __name__ == "__main__":
    sys.exit(main())
