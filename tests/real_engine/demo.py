#!/usr/bin/python3
"""The demo on a real engine (scripts/demo --real): the sample stacks run on a
private Docker engine, one is exported, its containers are removed, and the
exported file brings it back up. Needs root; see private_engine.py for what
the engine may touch (nothing outside its folder and network namespace).

    demo.py --stackshot PATH [STACK]     (STACK: shop by default; blog, edge, manual, pinned, sandbox,
                                          tracker, vpn, warehouse)
"""

import argparse
import pathlib
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import compose_world  # noqa: E402
import images  # noqa: E402
import private_engine  # noqa: E402
import private_runs  # noqa: E402
import scenarios  # noqa: E402

TABLE = ('table {{.Names}}\t{{.Image}}\t{{.Label "com.docker.compose.project"}}'
         '\t{{.Label "com.docker.stack.namespace"}}')


def say(text=""):
    print(text, flush=True)


def show(command, result):
    say("$ " + command)
    sys.stdout.write(result.stdout)
    sys.stdout.write(result.stderr)
    say()


def main():
    private_runs.exit_cleanly_on_signals()
    parser = argparse.ArgumentParser()
    parser.add_argument("--stackshot", required=True)
    parser.add_argument("stack", nargs="?", default="shop")
    args = parser.parse_args()
    if args.stack not in scenarios.exported_projects():
        sys.exit("demo: no sample stack %r; try one of %s" % (args.stack, ", ".join(scenarios.exported_projects())))
    problem = images.find_prerequisite_problem(("docker", "docker-compose"))
    if problem:
        sys.exit("demo: " + problem)

    engine = private_engine.PrivateEngine(shutil.which("docker"))
    world = None
    try:
        say("Starting a private Docker engine: its own dockerd, folder and socket, in a network")
        say("namespace that holds only lo. Nothing else on this machine is touched.")
        try:
            engine.start()
        except private_runs.EngineError as error:
            say("demo: the private engine did not start: %s" % error)
            return 1
        say("Engine %s at %s" % (engine.server_version, engine.docker_host))
        say("Bringing up the sample stacks: compose projects %s, containers labelled by hand"
            % ", ".join(scenarios.COMPOSE_PROJECTS))
        say("(%s), one unlabelled container and a swarm stack (%s). Every container runs sleep."
            % (scenarios.HAND_LABELLED_PROJECT, scenarios.SWARM_STACK))
        world = scenarios.World(engine, compose_world.find_docker_compose())
        scenarios.bring_up(world)
        for line in world.skipped:
            say(line)
        say()
        show("docker ps", engine.run(["ps", "--format", TABLE]))

        folder = engine.folder / "demo"
        folder.mkdir()
        env = scenarios.stackshot_env(world, engine.folder / "bin")
        stackshot = str(pathlib.Path(args.stackshot).resolve())

        def run_stackshot(*flags):
            return subprocess.run([stackshot, *flags], env=env, cwd=folder, capture_output=True, text=True)

        show("stackshot", run_stackshot())
        show("stackshot -s %s" % scenarios.SWARM_STACK, run_stackshot("-s", scenarios.SWARM_STACK))
        out = args.stack + ".yml"
        exported = run_stackshot("-s", args.stack, "-o", out)
        show("stackshot -s %s -o %s" % (args.stack, out), exported)
        if exported.returncode != 0:
            return 1
        say("--- " + out)
        sys.stdout.write((folder / out).read_text())
        say()

        ids = world.project_containers(args.stack)
        say("Removing the %d containers of %s; its networks and volumes stay." % (len(ids), args.stack))
        engine.run(["rm", "-f", *ids])
        # Compose warns about swarm mode on every command otherwise. Only now:
        # leaving the swarm takes this engine's running containers off their
        # networks, and an export after it would show none.
        show("docker swarm leave --force", engine.run(["swarm", "leave", "--force"]))
        up = world.compose(args.stack, folder / out, "up", "-d", cwd=folder)
        show("docker-compose -p %s -f %s up -d" % (args.stack, out), up)
        show("docker ps --filter label=com.docker.compose.project=%s" % args.stack,
             engine.run(["ps", "--filter", "label=com.docker.compose.project=" + args.stack, "--format", TABLE]))
        return up.returncode
    finally:
        # The engine stops even when the output is gone (the demo piped into
        # head, say) and saying so fails.
        try:
            if world:
                scenarios.stop(world)
            say("Stopping the private engine and removing its folder.")
        finally:
            for problem in engine.stop():
                say("cleanup problem: " + problem)


if __name__ == "__main__":
    sys.exit(main())
