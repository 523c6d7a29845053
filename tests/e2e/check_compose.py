#!/usr/bin/python3
"""Loads a written compose file with docker-compose and checks that compose
reads back what the containers had.

usage: check_compose.py FILE EXPECTATION_JSON

EXPECTATION_JSON maps each service name to what docker reported for its
container (every key optional, missing means empty):

  {"web": {"image": "nginx:1.25",
           "environment": ["TZ=UTC"],
           "networks": ["shop_default"],
           "volumes": [{"type": "bind", "source": "/srv", "destination": "/data", "rw": false},
                       {"type": "volume", "name": "data", "destination": "/var/lib", "rw": true},
                       {"type": "tmpfs", "destination": "/run"}],
           "ports": [{"port": "80/tcp", "host_ip": "", "host_port": "8080"}],
           "restart": "always"}}

Exit status: 0 when compose accepts the file and reads it as expected,
1 with the differences on stdout otherwise, 77 when docker-compose is not
installed.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

import yaml

PREDEFINED_NETWORKS = {"host", "none", "bridge"}
RESTART_POLICIES = {"no", "always", "unless-stopped", "on-failure"}


def unescape_dollars(text):
    # config prints values with compose's $$ escape in place.
    return text.replace("$$", "$") if isinstance(text, str) else text


def run_compose_config(path):
    executable = shutil.which("docker-compose", path="/usr/bin:/usr/local/bin:/bin")
    if executable is None:
        sys.exit(77)
    with tempfile.TemporaryDirectory() as folder:
        shutil.copyfile(path, os.path.join(folder, "docker-compose.yml"))
        # A bare environment: nothing can be substituted by accident, and
        # config never contacts an engine.
        environment = {"PATH": "/usr/bin:/bin", "HOME": folder, "COMPOSE_PROJECT_NAME": "check"}
        return subprocess.run([executable, "-f", "docker-compose.yml", "config"], cwd=folder,
                              env=environment, capture_output=True, text=True)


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


def read_volume(volume):
    """(source or None, destination, read-only) of one compose volume entry."""
    if isinstance(volume, dict):
        return (volume.get("source"), volume["target"], bool(volume.get("read_only", False)))
    pieces = unescape_dollars(volume).split(":")
    if len(pieces) == 1:
        return (None, pieces[0], False)
    return (pieces[0], pieces[1], len(pieces) > 2 and "ro" in pieces[2].split(","))


def expected_volume(mount):
    kind = mount.get("type")
    if kind in ("bind", "npipe"):
        return (mount["source"], mount["destination"], not mount.get("rw", True))
    if kind == "volume":
        return (mount["name"], mount["destination"], not mount.get("rw", True))
    # Other mounts survive as anonymous volumes at the same place.
    return (None, mount["destination"], False)


def is_external(declarations, name):
    declaration = (declarations or {}).get(name)
    return isinstance(declaration, dict) and declaration.get("external") is True


def check_service(name, service, expected, config, problems):
    def differ(what, got, wanted):
        if got != wanted:
            problems.append(f"{name}: {what} reads as {got!r}, the container had {wanted!r}")

    differ("image", unescape_dollars(service.get("image")), expected.get("image", ""))

    environment = {k: unescape_dollars(v) for k, v in (service.get("environment") or {}).items()}
    differ("environment", environment, environment_of(expected.get("environment", [])))

    differ("ports", [read_port(p) for p in service.get("ports", [])],
           [expected_port(b) for b in expected.get("ports", [])])

    differ("volumes", [read_volume(v) for v in service.get("volumes", [])],
           [expected_volume(m) for m in expected.get("volumes", [])])
    for mount in expected.get("volumes", []):
        if mount.get("type") == "volume" and not is_external(config.get("volumes"), mount["name"]):
            problems.append(f"{name}: volume {mount['name']} is not declared external")

    networks = expected.get("networks", [])
    if len(networks) == 1 and networks[0] in PREDEFINED_NETWORKS:
        differ("network_mode", service.get("network_mode"), networks[0])
        differ("networks", service.get("networks"), None)
    else:
        wanted = sorted(n for n in networks if n not in PREDEFINED_NETWORKS)
        differ("network_mode", service.get("network_mode"), None)
        differ("networks", sorted(service.get("networks") or {}), wanted)
        for network in wanted:
            if not is_external(config.get("networks"), network):
                problems.append(f"{name}: network {network} is not declared external")

    restart = expected.get("restart", "")
    differ("restart", service.get("restart"), restart or None)
    if "restart" in service and service["restart"] not in RESTART_POLICIES:
        problems.append(f"{name}: docker refuses the restart policy {service['restart']!r}")


def main():
    path, expectation = sys.argv[1], json.loads(sys.argv[2])
    result = run_compose_config(path)
    if result.returncode != 0:
        print(f"docker-compose refused the file (status {result.returncode}):\n{result.stderr}")
        return 1
    if "WARNING" in result.stderr:
        print(f"docker-compose warned about the file:\n{result.stderr}")
        return 1
    config = yaml.safe_load(result.stdout)
    services = config.get("services") or {}
    problems = []
    if sorted(services) != sorted(expectation):
        problems.append(f"services {sorted(services)}, expected {sorted(expectation)}")
    for name in sorted(set(services) & set(expectation)):
        check_service(name, services[name], expectation[name], config, problems)
    for problem in problems:
        print(problem)
    if problems:
        print("docker-compose config printed:\n" + result.stdout)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
