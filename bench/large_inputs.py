#!/usr/bin/python3
"""By-hand benchmark of stackshot on inputs far larger than usual, replayed
by tests/support/fake_docker (no engine, no docker client):

  - one container with 32,768 published ports, listed and exported: target,
    stackshot's own CPU time under 50 ms each;
  - one stack of 10,000 containers, exported: target, under 1 s.

Own CPU time is the process's scheduler run time (/proc/PID/schedstat), read
while it is a zombie, so the fake docker processes it waited for do not count.

    /usr/bin/python3 bench/large_inputs.py --stackshot build/bench/src/stackshot \\
        --fake-docker build/bench/tests/support/fake_docker/fake_docker
"""

import argparse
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


def inspection_line(env, networks, ports, policy):
    # As docker prints the inspection template: compact JSON values.
    values = [env, networks, [], ports]
    return " ".join(json.dumps(value, separators=(",", ":")) for value in values) + " " + policy + "\n"


def write_scenario(directory, containers):
    """containers: (ID, name, inspection line) in `docker ps` order."""
    (directory / "inspect").mkdir(parents=True)
    with open(directory / "ps.out", "w", encoding="utf-8") as listing:
        for container_id, name, inspection in containers:
            listing.write("%s %s nginx:1.25 %s\n" % (container_id, name, PROJECT))
            (directory / "inspect" / (container_id + ".out")).write_text(inspection, encoding="utf-8")


def many_ports_scenario(directory):
    # `-p 32768-65535:32768-65535/udp`: one binding per port, in docker's order.
    ports = {"%d/udp" % port: [{"HostIp": "", "HostPort": str(port)}] for port in range(65536 - PORT_COUNT, 65536)}
    line = inspection_line(["TZ=UTC"], {"bench_default": {}}, ports, "unless-stopped")
    write_scenario(directory, [("c0ffee000001", "bench-ports-1", line)])


def big_stack_scenario(directory):
    line = inspection_line(["TZ=UTC", "LOG_LEVEL=info", "WORKERS=4"], {"bench_default": {}},
                           {"80/tcp": [{"HostIp": "", "HostPort": ""}]}, "unless-stopped")
    # docker ps lists the newest container first.
    containers = [("%012x" % n, "bench-web-%d" % n, line) for n in range(CONTAINER_COUNT, 0, -1)]
    write_scenario(directory, containers)


def run_once(stackshot, bin_dir, scenario, args, cwd):
    environment = {"PATH": str(bin_dir), "FAKE_DOCKER_SCENARIO": str(scenario)}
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
    run_once(stackshot, bin_dir, scenario, args, cwd)  # warm-up
    runs = [run_once(stackshot, bin_dir, scenario, args, cwd) for _ in range(reps)]
    return statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs)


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
            wall_ms, cpu_ms = measure(stackshot, bin_dir, built[build], args, root, options.reps)
            value = cpu_ms if measured == "own CPU" else wall_ms
            results.append((case, command, wall_ms, cpu_ms, measured, value, target))

    print("| case | command | stackshot wall ms | stackshot's own CPU ms |")
    print("|---|---|---:|---:|")
    for case, command, wall_ms, cpu_ms, _, _, _ in results:
        print("| %s | %s | %.1f | %.1f |" % (case, command, wall_ms, cpu_ms))
    print()
    missed = False
    for case, command, _, _, measured, value, target in results:
        verdict = "PASS" if value < target else "MISS"
        missed |= value >= target
        print("%s %s %s: %s %.1f ms (target < %.0f ms)" % (verdict, case, command, measured, value, target))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
