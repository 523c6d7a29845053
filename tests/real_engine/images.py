"""Images for the private engine without any registry on the internet: a root
file system holding the static busybox of Debian's busybox-static, imported
under a few names, and a registry on 127.0.0.1 inside the engine's network
namespace for the one image that must be run by digest."""

import io
import pathlib
import re
import struct
import subprocess
import sys
import tarfile
import time

import private_engine

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "engine"))
import harness  # noqa: E402

BUSYBOX = pathlib.Path("/bin/busybox")
APPLETS = ("sh", "sleep", "cat", "ls", "echo", "mkdir", "true")
IMPORT_CHANGES = ("CMD [\"/bin/sleep\",\"3600\"]", "ENV PATH=/bin")
REGISTRY = pathlib.Path(__file__).resolve().parent / "registry.py"


def is_static_executable(path):
    """True for an ELF file without a program interpreter (runs without libraries)."""
    try:
        data = pathlib.Path(path).read_bytes()
    except OSError:
        return False
    if data[:4] != b"\x7fELF" or data[4] != 2:  # 64-bit only
        return False
    order = "<" if data[5] == 1 else ">"
    phoff, = struct.unpack_from(order + "Q", data, 0x20)
    entry_size, count = struct.unpack_from(order + "HH", data, 0x36)
    return all(struct.unpack_from(order + "I", data, phoff + i * entry_size)[0] != 3  # PT_INTERP
               for i in range(count))


def find_busybox_problem():
    """Why the sample images cannot be made here, or None."""
    if not is_static_executable(BUSYBOX):
        return "no static %s (busybox-static is not installed)" % BUSYBOX
    return None


def find_prerequisite_problem(programs=()):
    """Why the engine or its images cannot be had here, or None."""
    return private_engine.find_prerequisite_problem(programs) or find_busybox_problem()


def write_rootfs(path):
    """A tar file of the smallest root file system that runs sleep and sh."""
    with tarfile.open(path, "w") as archive:
        def add_dir(name):
            info = tarfile.TarInfo(name)
            info.type, info.mode = tarfile.DIRTYPE, 0o755
            archive.addfile(info)
        for name in ("bin", "etc", "tmp", "proc", "sys", "dev"):
            add_dir(name)
        archive.add(str(BUSYBOX), "bin/busybox")
        for applet in APPLETS:
            info = tarfile.TarInfo("bin/" + applet)
            info.type, info.linkname = tarfile.SYMTYPE, "busybox"
            archive.addfile(info)
        passwd = b"root:x:0:0:root:/:/bin/sh\n"
        info = tarfile.TarInfo("etc/passwd")
        info.size = len(passwd)
        archive.addfile(info, io.BytesIO(passwd))


def import_image(engine, rootfs, reference, extra_changes=(), base_changes=IMPORT_CHANGES):
    """Imports rootfs as reference; its image ID. base_changes are the
    Dockerfile instructions every sample image has (the sleeper's command and
    PATH), extra_changes those of this image."""
    args = ["import"]
    for change in tuple(base_changes) + tuple(extra_changes):
        args += ["-c", change]
    return engine.run(args + [str(rootfs), reference]).stdout.strip()


def build_image(engine, context, base, reference, instructions):
    """Builds reference FROM base with instructions that `docker import -c`
    does not take (STOPSIGNAL); its image ID. context: an empty folder to
    build in. Only metadata changes, so nothing is pulled or run; the classic
    builder needs no BuildKit."""
    context.mkdir(parents=True, exist_ok=True)
    (context / "Dockerfile").write_text("".join("%s\n" % line for line in ["FROM " + base, *instructions]))
    engine.run(["build", "-q", "-t", reference, str(context)], DOCKER_BUILDKIT="0")
    return engine.run(["image", "inspect", "--format", "{{.ID}}", reference]).stdout.strip()


class LocalRegistry:
    """registry.py, run inside the engine's network namespace."""

    def __init__(self, engine):
        self.engine = engine
        self.process = None
        self.address = None

    def start(self):
        port_file = self.engine.folder / "registry-port"
        # Inside the engine's network namespace: only dockerd can reach it, and
        # a sweep after a killed run finds it there.
        self.process = subprocess.Popen(
            self.engine.in_namespace([sys.executable, str(REGISTRY), "--port-file", str(port_file),
                                      "--lifetime", "600"]),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 15
        while not port_file.exists():
            if self.process.poll() is not None or time.monotonic() > deadline:
                exited = self.process.poll() is not None
                reason = self.process.stderr.read().decode() if exited else "no port within 15 s"
                self.stop()
                raise RuntimeError("the registry did not start: %s" % reason)
            time.sleep(0.02)
        self.address = "127.0.0.1:%s" % port_file.read_text().strip()
        return self

    def stop(self):
        if self.process:
            harness.stop_process(self.process)

    def push(self, local_reference, repository, tag):
        """Pushes a local image as ADDRESS/repository:tag; its manifest digest."""
        remote = "%s/%s:%s" % (self.address, repository, tag)
        self.engine.run(["tag", local_reference, remote])
        output = self.engine.run(["push", remote]).stdout
        found = re.search(r"digest: (sha256:[0-9a-f]{64})", output)
        if not found:
            raise RuntimeError("docker push printed no digest: %s" % output)
        return found.group(1)
