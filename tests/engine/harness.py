"""Shared by the test scripts that drive the real docker client: start and stop
the fake engine, and build the small environment the client runs in."""

import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = pathlib.Path(__file__).resolve().parent
FAKE_ENGINE = HERE / "fake_engine.py"
FIXTURES = HERE / "fixtures"

# CTest treats this exit status as "skipped" (SKIP_RETURN_CODE).
SKIP_EXIT_STATUS = 77

# The templates the tool sends, byte for byte. The C++ tests keep theirs in
# tests/support/pinned_templates.h, which is pinned against src/docker; this
# copy must change with it.
LISTING_TEMPLATE = ('{{.ID}} {{.Names}} {{.Image}} {{.Label "com.docker.compose.project"}} '
                    '{{.Label "com.docker.stack.namespace"}}')
# The listing's second form, podman's: the docker client refuses it.
LABEL_INDEX_LISTING_TEMPLATE = ('{{.ID}} {{.Names}} {{.Image}} {{index .Labels "com.docker.compose.project"}} '
                                '{{index .Labels "com.docker.stack.namespace"}}')
INSPECTION_TEMPLATE = ("{{json .Config.Env}} {{json .NetworkSettings.Networks}} {{json .Mounts}} "
                       "{{json .HostConfig.PortBindings}} {{.HostConfig.RestartPolicy.Name}} "
                       "{{.HostConfig.RestartPolicy.MaximumRetryCount}} {{json .HostConfig.Tmpfs}} "
                       "{{json .HostConfig.NetworkMode}} {{json .Config.Image}} "
                       "{{json .Image}} {{json .Config}} {{json .HostConfig}}")
BATCHED_INSPECTION_TEMPLATE = "{{.ID}} " + INSPECTION_TEMPLATE


def on_ci():
    return os.environ.get("CI", "").lower() == "true"


def find_tool(name):
    """The path of a required program. Missing on a developer machine: the
    whole script is skipped; missing on CI: that is a broken CI image, and the
    run fails instead of quietly testing nothing."""
    path = shutil.which(name)
    if path:
        return path
    message = "%s is not installed" % name
    if on_ci():
        sys.stderr.write("FAIL: %s (CI=true)\n" % message)
        sys.exit(1)
    sys.stderr.write("SKIP: %s\n" % message)
    sys.exit(SKIP_EXIT_STATUS)


def stop_process(process, timeout=10):
    """Stops a server started with a stderr pipe: SIGTERM, SIGKILL after
    timeout seconds, then the pipe is closed."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    if process.stderr:
        process.stderr.close()


class FakeEngine:
    """One fake engine process on 127.0.0.1. Use as a context manager; the
    process is stopped on every way out, and it stops itself after `lifetime`
    seconds should this process die without cleaning up."""

    def __init__(self, fixtures, vanish=(), lifetime=300, request_log=None, vanish_images=()):
        self.fixtures = pathlib.Path(fixtures)
        self.vanish = list(vanish)
        self.vanish_images = list(vanish_images)
        self.lifetime = lifetime
        self.request_log = request_log
        self.process = None
        self.port = None
        self._dir = None

    def start(self):
        self._dir = tempfile.TemporaryDirectory(prefix="fake-engine-")
        port_file = pathlib.Path(self._dir.name) / "port"
        command = [sys.executable, str(FAKE_ENGINE), "--fixtures", str(self.fixtures),
                   "--port-file", str(port_file), "--lifetime", str(self.lifetime)]
        for ref in self.vanish:
            command += ["--vanish", ref]
        for ref in self.vanish_images:
            command += ["--vanish-image", ref]
        if self.request_log:
            command += ["--request-log", str(self.request_log)]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        deadline = time.monotonic() + 15
        while not port_file.exists():
            if self.process.poll() is not None:
                err = self.process.stderr.read().decode(errors="replace")
                raise RuntimeError("fake engine exited with %s: %s" % (self.process.returncode, err))
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("fake engine did not start within 15 s")
            time.sleep(0.02)
        self.port = int(port_file.read_text().strip())
        return self

    def stop(self):
        if self.process:
            stop_process(self.process)
        if self._dir:
            self._dir.cleanup()
            self._dir = None

    @property
    def docker_host(self):
        return "tcp://127.0.0.1:%d" % self.port

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class ClientEnvironment:
    """A directory holding bin/docker (a link to the real client) and an empty
    client configuration, so that neither the user's contexts nor anything
    else on PATH takes part."""

    def __init__(self, docker_path, root):
        self.root = pathlib.Path(root)
        self.bin = self.root / "bin"
        self.bin.mkdir(parents=True, exist_ok=True)
        link = self.bin / "docker"
        if not link.exists():
            link.symlink_to(docker_path)
        self.config = self.root / "docker-config"
        self.config.mkdir(exist_ok=True)

    def env(self, engine, **extra):
        env = {
            "PATH": str(self.bin),
            "HOME": str(self.root),
            "DOCKER_HOST": engine.docker_host,
            "DOCKER_CONFIG": str(self.config),
            "LANG": "C.UTF-8",
        }
        if "TZ" in os.environ:
            env["TZ"] = os.environ["TZ"]
        env.update(extra)
        return env


def main(module_name="__main__"):
    """unittest's main, with the process exit status CTest expects."""
    program = unittest.main(module=module_name, exit=False, verbosity=2)
    result = program.result
    sys.exit(0 if result.wasSuccessful() else 1)
