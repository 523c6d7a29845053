#!/usr/bin/python3
"""By-hand benchmark of stackshot on inputs far larger than usual, replayed
by tests/support/fake_docker (no engine, no docker client):

  - one container with 32,768 published ports, listed and exported: target,
    stackshot's own CPU time under 50 ms each;
  - one stack of 10,000 containers, exported: target, under 1 s.

Own CPU time is the process's scheduler run time (/proc/PID/schedstat), read
while it is a zombie, so the fake docker processes it waited for do not count.
Each repetition also makes stackshot's fake docker runs alone, one after
another with their output discarded, to show the wall time's share that is
not stackshot's.

    /usr/bin/python3 bench/large_inputs.py --stackshot build/bench/src/stackshot \\
        --fake-docker build/bench/tests/support/fake_docker/fake_docker
"""

import argparse
import hashlib
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PROJECT = "bench"
PORT_COUNT = 32768
CONTAINER_COUNT = 10000
PORTS_CPU_TARGET_MS = 50.0
STACK_TARGET_MS = 1000.0


IMAGE_REFERENCE = "nginx:1.25"
IMAGE_ID = "sha256:" + hashlib.sha256(b"stackshot large inputs nginx:1.25").hexdigest()
# The image's Config as `docker image inspect --format '{{json .Config}}'`
# prints it: the image configuration's members, each left out when empty.
IMAGE_CONFIG = {
    "ExposedPorts": {"80/tcp": {}},
    "Env": ["PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "NGINX_VERSION=1.25.5",
            "NJS_VERSION=0.8.4", "NJS_RELEASE=3~bookworm", "PKG_RELEASE=1~bookworm"],
    "Entrypoint": ["/docker-entrypoint.sh"],
    "Cmd": ["nginx", "-g", "daemon off;"],
    "Labels": {"maintainer": "NGINX Docker Maintainers <docker-maint@nginx.com>"},
    "StopSignal": "SIGQUIT",
}
MASKED_PATHS = ["/proc/asound", "/proc/acpi", "/proc/kcore", "/proc/keys", "/proc/latency_stats",
                "/proc/timer_list", "/proc/timer_stats", "/proc/sched_debug", "/proc/scsi", "/sys/firmware",
                "/sys/devices/virtual/powercap"]
READONLY_PATHS = ["/proc/bus", "/proc/fs", "/proc/irq", "/proc/sys", "/proc/sysrq-trigger"]
NETWORK = PROJECT + "_default"
NETWORK_ID = hashlib.sha256(b"stackshot large inputs network").hexdigest()


def compact(value):
    # As docker's {{json}} prints a value: no blanks, objects of its own types
    # in their members' order, maps sorted by key (the dicts below are built
    # in that order), `<`, `>` and `&` unescaped, non-ASCII text as UTF-8.
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def sorted_map(mapping):
    return dict(sorted(mapping.items()))


def container_config(full_id, service, number, env, exposed):
    """Config as the engine makes it of the image's and compose's settings,
    in the member order of docker's container Config."""
    labels = dict(IMAGE_CONFIG["Labels"])
    labels.update({
        "com.docker.compose.config-hash": hashlib.sha256(service.encode()).hexdigest(),
        "com.docker.compose.container-number": str(number),
        "com.docker.compose.depends_on": "",
        "com.docker.compose.image": IMAGE_ID,
        "com.docker.compose.oneoff": "False",
        "com.docker.compose.project": PROJECT,
        "com.docker.compose.project.config_files": "/home/dev/src/%s/compose.yaml" % PROJECT,
        "com.docker.compose.project.working_dir": "/home/dev/src/%s" % PROJECT,
        "com.docker.compose.service": service,
        "com.docker.compose.version": "2.36.2",
    })
    return {
        "Hostname": full_id[:12], "Domainname": "", "User": "",
        "AttachStdin": False, "AttachStdout": True, "AttachStderr": True,
        "ExposedPorts": sorted_map(exposed),
        "Tty": False, "OpenStdin": False, "StdinOnce": False,
        "Env": IMAGE_CONFIG["Env"] + env,
        "Cmd": IMAGE_CONFIG["Cmd"],
        "Image": IMAGE_REFERENCE,
        "Volumes": None,
        "WorkingDir": "",
        "Entrypoint": IMAGE_CONFIG["Entrypoint"],
        "OnBuild": None,
        "Labels": sorted_map(labels),
        "StopSignal": IMAGE_CONFIG["StopSignal"],
    }


def host_config(port_bindings, policy):
    """HostConfig with every member docker prints, defaults included, as a
    compose container on its project's network has it."""
    return {
        "Binds": None, "ContainerIDFile": "", "LogConfig": {"Type": "json-file", "Config": {}},
        "NetworkMode": NETWORK, "PortBindings": port_bindings,
        "RestartPolicy": {"Name": policy, "MaximumRetryCount": 0},
        "AutoRemove": False, "VolumeDriver": "", "VolumesFrom": None, "ConsoleSize": [0, 0],
        "CapAdd": None, "CapDrop": None, "CgroupnsMode": "private",
        "Dns": None, "DnsOptions": None, "DnsSearch": None, "ExtraHosts": [], "GroupAdd": None,
        "IpcMode": "private", "Cgroup": "", "Links": None, "OomScoreAdj": 0, "PidMode": "",
        "Privileged": False, "PublishAllPorts": False, "ReadonlyRootfs": False, "SecurityOpt": None,
        "UTSMode": "", "UsernsMode": "", "ShmSize": 67108864, "Runtime": "runc", "Isolation": "",
        "CpuShares": 0, "Memory": 0, "NanoCpus": 0, "CgroupParent": "", "BlkioWeight": 0,
        "BlkioWeightDevice": None, "BlkioDeviceReadBps": None, "BlkioDeviceWriteBps": None,
        "BlkioDeviceReadIOps": None, "BlkioDeviceWriteIOps": None, "CpuPeriod": 0, "CpuQuota": 0,
        "CpuRealtimePeriod": 0, "CpuRealtimeRuntime": 0, "CpusetCpus": "", "CpusetMems": "",
        "Devices": None, "DeviceCgroupRules": None, "DeviceRequests": None, "MemoryReservation": 0,
        "MemorySwap": 0, "MemorySwappiness": None, "OomKillDisable": None, "PidsLimit": None,
        "Ulimits": None, "CpuCount": 0, "CpuPercent": 0, "IOMaximumIOps": 0, "IOMaximumBandwidth": 0,
        "MaskedPaths": MASKED_PATHS, "ReadonlyPaths": READONLY_PATHS,
    }


def networks(full_id, name, service, number):
    """The project network's endpoint, as {{json .NetworkSettings.Networks}} prints it."""
    return {NETWORK: {
        "IPAMConfig": None, "Links": None, "Aliases": [name, service],
        "MacAddress": "02:42:ac:1e:%02x:%02x" % (number // 256 % 256, number % 256),
        "DriverOpts": None, "GwPriority": 0, "NetworkID": NETWORK_ID,
        "EndpointID": hashlib.sha256(("endpoint %s" % full_id).encode()).hexdigest(),
        "Gateway": "172.30.0.1", "IPAddress": "172.30.%d.%d" % (number // 250, 2 + number % 250),
        "IPPrefixLen": 16, "IPv6Gateway": "", "GlobalIPv6Address": "", "GlobalIPv6PrefixLen": 0,
        "DNSNames": [name, service, full_id[:12]],
    }}


def inspection_line(full_id, name, service, number, env, port_bindings, exposed, policy):
    """What `docker inspect` prints for the inspection template after the
    container's ID: the environment, networks, mounts and port bindings, the
    restart policy's name and retry count, the tmpfs mounts, network mode and
    image reference, then the image ID, the whole Config and the whole
    HostConfig."""
    config = container_config(full_id, service, number, env, exposed)
    host = host_config(port_bindings, policy)
    values = [config["Env"], networks(full_id, name, service, number), [], port_bindings]
    plain = [policy, "0"]
    later = [None, NETWORK, IMAGE_REFERENCE, IMAGE_ID, config, host]
    return " ".join([compact(v) for v in values] + plain + [compact(v) for v in later]) + "\n"


def write_scenario(directory, containers):
    """containers: (full ID, name, inspection line) in `docker ps` order;
    docker ps prints the IDs cut to 12 digits."""
    (directory / "inspect").mkdir(parents=True)
    (directory / "image").mkdir()
    (directory / "image" / (IMAGE_ID[len("sha256:"):] + ".json")).write_text(
        compact(IMAGE_CONFIG) + "\n", encoding="utf-8")
    with open(directory / "ps.out", "w", encoding="utf-8") as listing:
        for full_id, name, inspection in containers:
            short = full_id[:12]
            # The listing template's last field, the Swarm stack, is empty.
            listing.write("%s %s %s %s \n" % (short, name, IMAGE_REFERENCE, PROJECT))
            (directory / "inspect" / (short + ".out")).write_text(inspection, encoding="utf-8")
            (directory / "inspect" / (short + ".id")).write_text(full_id, encoding="utf-8")


def container_id(seed):
    return hashlib.sha256(("stackshot large inputs %s" % seed).encode()).hexdigest()


def many_ports_scenario(directory):
    # `ports: ["32768-65535:32768-65535/udp"]`: one binding per port, in
    # docker's order; the engine records each published port as exposed.
    ports = range(65536 - PORT_COUNT, 65536)
    bindings = {"%d/udp" % port: [{"HostIp": "", "HostPort": str(port)}] for port in ports}
    exposed = dict(IMAGE_CONFIG["ExposedPorts"])
    exposed.update({"%d/udp" % port: {} for port in ports})
    full_id = container_id("ports")
    line = inspection_line(full_id, "bench-ports-1", "ports", 1, ["TZ=UTC"], bindings, exposed, "unless-stopped")
    write_scenario(directory, [(full_id, "bench-ports-1", line)])


def big_stack_scenario(directory):
    # docker ps lists the newest container first.
    containers = []
    for n in range(CONTAINER_COUNT, 0, -1):
        full_id = container_id(n)
        name = "bench-web-%d" % n
        line = inspection_line(full_id, name, "web", n, ["TZ=UTC", "LOG_LEVEL=info", "WORKERS=4"],
                               {"80/tcp": [{"HostIp": "", "HostPort": ""}]}, IMAGE_CONFIG["ExposedPorts"],
                               "unless-stopped")
        containers.append((full_id, name, line))
    if len({c[0][:12] for c in containers}) != CONTAINER_COUNT:
        raise SystemExit("short IDs collide; change the seed text")
    write_scenario(directory, containers)


def check_calls(scenario, export):
    """The fake docker's call log of one run, which must be docker ps,
    inspections, and for an export one image run naming the one image."""
    with open(scenario / "calls.log", encoding="utf-8") as log:
        calls = [json.loads(line) for line in log]
    kinds = [c[0] if c[0] != "image" else "image " + c[1] for c in calls]
    image_runs = [c for c in calls if c[:2] == ["image", "inspect"]]
    if kinds[:1] != ["ps"] or (export and (len(image_runs) != 1 or image_runs[0][-1] != IMAGE_ID)) or \
            (not export and image_runs):
        raise SystemExit("unexpected docker calls: %s" % " | ".join(kinds))
    (scenario / "calls.log").unlink()
    return calls


def fake_docker_alone_ms(bin_dir, scenario, calls):
    """The recorded fake docker runs of one stackshot run, made directly one
    after another, their output discarded."""
    environment = {"PATH": str(bin_dir), "FAKE_DOCKER_SCENARIO": str(scenario)}
    forget_calls(scenario)
    started = time.perf_counter()
    for call in calls:
        subprocess.run([str(bin_dir / "docker")] + call, env=environment, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - started) * 1000.0


def forget_calls(scenario):
    # The fake docker counts the calls before its own in calls.log, reading
    # it whole: left to grow over the repetitions (an inspection's arguments
    # name 10,000 IDs), it would slow every later run down.
    (scenario / "calls.log").unlink(missing_ok=True)


def run_once(stackshot, bin_dir, scenario, args, cwd):
    environment = {"PATH": str(bin_dir), "FAKE_DOCKER_SCENARIO": str(scenario)}
    forget_calls(scenario)
    started = time.perf_counter()
    process = subprocess.Popen([stackshot] + args, env=environment, cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    # Left a zombie, the process still shows its own run time.
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    wall_ms = (time.perf_counter() - started) * 1000.0
    with open("/proc/%d/schedstat" % process.pid, encoding="ascii") as schedstat:
        cpu_ms = int(schedstat.read().split()[0]) / 1e6
    stderr = process.stderr.read()
    status = process.wait()
    if status != 0:
        raise SystemExit("stackshot %s failed with status %d: %s" % (" ".join(args), status, stderr.decode(errors="replace")))
    return wall_ms, cpu_ms


def measure(stackshot, bin_dir, scenario, args, cwd, reps):
    """Medians of wall and own CPU time of stackshot, and of the wall time of
    its fake docker runs made alone, each repetition timing both."""
    run_once(stackshot, bin_dir, scenario, args, cwd)  # warm-up
    calls = check_calls(scenario, export="-o" in args)
    runs = []
    for _ in range(reps):
        runs.append(run_once(stackshot, bin_dir, scenario, args, cwd) + (fake_docker_alone_ms(bin_dir, scenario, calls),))
    forget_calls(scenario)
    return tuple(statistics.median(r[i] for r in runs) for i in range(3))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--stackshot", required=True)
    parser.add_argument("--fake-docker", required=True)
    parser.add_argument("--reps", type=int, default=5)
    options = parser.parse_args()
    stackshot = str(pathlib.Path(options.stackshot).resolve())

    results = []
    with tempfile.TemporaryDirectory(prefix="stackshot-large-") as root:
        root = pathlib.Path(root)
        bin_dir = root / "bin"
        bin_dir.mkdir()
        shutil.copy(options.fake_docker, bin_dir / "docker")
        cases = [
            ("32,768 ports", many_ports_scenario, "list", [], "own CPU", PORTS_CPU_TARGET_MS),
            ("32,768 ports", many_ports_scenario, "export", ["-s", PROJECT, "-o", "out.yml"], "own CPU",
             PORTS_CPU_TARGET_MS),
            ("10,000 containers", big_stack_scenario, "export", ["-s", PROJECT, "-o", "out.yml"], "wall",
             STACK_TARGET_MS),
        ]
        built = {}
        for case, build, command, args, measured, target in cases:
            if build not in built:
                built[build] = root / build.__name__
                build(built[build])
            wall_ms, cpu_ms, fake_ms = measure(stackshot, bin_dir, built[build], args, root, options.reps)
            value = cpu_ms if measured == "own CPU" else wall_ms
            results.append((case, command, wall_ms, cpu_ms, fake_ms, measured, value, target))

    print("| case | command | stackshot wall ms | stackshot's own CPU ms | its fake docker runs alone ms |")
    print("|---|---|---:|---:|---:|")
    for case, command, wall_ms, cpu_ms, fake_ms, _, _, _ in results:
        print("| %s | %s | %.1f | %.1f | %.1f |" % (case, command, wall_ms, cpu_ms, fake_ms))
    print()
    missed = False
    for case, command, _, _, _, measured, value, target in results:
        verdict = "PASS" if value < target else "MISS"
        missed |= value >= target
        print("%s %s %s: %s %.1f ms (target < %.0f ms)" % (verdict, case, command, measured, value, target))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
