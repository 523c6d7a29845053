"""The world the scenarios of both suites bring up (dockerd here, podman in
tests/real_podman): the engine, docker-compose on its socket, the run's work
folder, and the containers of a project as the checks read them."""

import json
import shutil
import subprocess

PROJECT_LABEL = "com.docker.compose.project"


def find_docker_compose():
    return shutil.which("docker-compose", path="/usr/bin:/usr/local/bin:/bin")


class ComposeWorld:
    """What the scenarios brought up, and the run's paths and tools. engine
    has folder, env(**extra) and run(args); a subclass may read the
    containers through another client (inspect_client)."""

    COMPOSE_SECONDS = 120

    def __init__(self, engine, compose):
        self.engine = engine
        self.compose_program = compose
        self.work = engine.folder / "work"

    def compose_env(self):
        return self.engine.env(WORK=str(self.work))

    def compose(self, project, compose_file, *args, cwd=None, timeout=None):
        """docker-compose -p PROJECT -f FILE ARGS on the engine's socket, in
        cwd (the work folder by default). compose reads a seccomp profile's
        path from cwd, not from the file's folder."""
        return subprocess.run([self.compose_program, "-p", project, "-f", str(compose_file), *args],
                              env=self.compose_env(), cwd=cwd or self.work, capture_output=True, text=True,
                              timeout=timeout or self.COMPOSE_SECONDS)

    def project_containers(self, project):
        """IDs of the containers labelled with project, all states."""
        return self.engine.run(["ps", "-aq", "--no-trunc", "--filter",
                                "label=%s=%s" % (PROJECT_LABEL, project)]).stdout.split()

    def inspect_client(self, args):
        return self.engine.run(args)

    def inspect(self, ids):
        if not ids:
            return []
        return json.loads(self.inspect_client(["inspect", *ids]).stdout)
