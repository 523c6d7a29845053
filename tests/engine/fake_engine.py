#!/usr/bin/python3
"""A small stand-in for the Docker Engine API, enough for the real docker
client to answer `docker ps --format ...` and `docker inspect --format ...`.

The containers come from JSON files in the shape `docker inspect` prints (an
array of container objects, or one object). The list endpoint derives its
summaries from them the way the engine does, so the client does all the
formatting itself and the tool under test sees exactly what it would see in
front of a real engine.

Only loopback: the server binds 127.0.0.1 on a port the kernel picks. It stops
on SIGTERM/SIGINT and, so that a crashed test run never leaves it behind, on
its own after --lifetime seconds.

    fake_engine.py --fixtures DIR [--port-file F] [--vanish ID_OR_NAME]...
                   [--request-log F] [--lifetime SECONDS]
"""

import argparse
import datetime
import email.utils
import http.server
import json
import os
import pathlib
import re
import signal
import socket
import sys
import threading
import time
import urllib.parse

ENGINE_VERSION = "28.2.2"
API_VERSION = "1.50"
MIN_API_VERSION = "1.24"

_VERSIONED = re.compile(r"^/v(\d+)\.(\d+)(/.*)$")
_CONTAINER_INSPECT = re.compile(r"^/containers/([^/]+)/json$")


class EngineError(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


def _version_tuple(text):
    major, minor = text.split(".")
    return int(major), int(minor)


def _parse_time(text):
    """Nanoseconds since the epoch of one of docker's RFC 3339 times (which
    carry nanoseconds, too many for datetime)."""
    m = re.match(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(?:\.(\d{1,9}))?(Z|[+-]\d\d:\d\d)$", text)
    if not m:
        raise ValueError("bad time: %r" % text)
    zone = "+00:00" if m.group(3) == "Z" else m.group(3)
    whole = datetime.datetime.fromisoformat(m.group(1) + zone)
    return int(whole.timestamp()) * 10**9 + int((m.group(2) or "").ljust(9, "0"))


def _human_duration(seconds):
    # The wording of the engine's "Up ..." status; only people read it.
    if seconds < 1:
        return "Less than a second"
    if seconds == 1:
        return "1 second"
    if seconds < 60:
        return "%d seconds" % seconds
    minutes = seconds // 60
    if minutes == 1:
        return "About a minute"
    if minutes < 60:
        return "%d minutes" % minutes
    hours = int(seconds / 3600 + 0.5)
    if hours == 1:
        return "About an hour"
    if hours < 48:
        return "%d hours" % hours
    if hours < 24 * 7 * 2:
        return "%d days" % (hours // 24)
    if hours < 24 * 30 * 2:
        return "%d weeks" % (hours // 24 // 7)
    if hours < 24 * 365 * 2:
        return "%d months" % (hours // 24 // 30)
    return "%d years" % (seconds // 3600 // 24 // 365)


class Container:
    def __init__(self, inspect, origin):
        self.inspect = inspect
        self.origin = origin
        self.id = inspect.get("Id", "")
        if not re.fullmatch(r"[0-9a-f]{64}", self.id):
            raise ValueError("%s: Id must be 64 lower-case hex digits, got %r" % (origin, self.id))
        self.name = inspect.get("Name", "")
        if not self.name.startswith("/"):
            raise ValueError("%s: Name must start with '/', got %r" % (origin, self.name))
        self.running = bool(inspect.get("State", {}).get("Running", False))
        self.created = _parse_time(inspect.get("Created") or "1970-01-01T00:00:00Z")

    def summary(self):
        """The entry of GET /containers/json, built as the engine builds it."""
        c = self.inspect
        config = c.get("Config") or {}
        host_config = c.get("HostConfig") or {}
        settings = c.get("NetworkSettings") or {}
        state = c.get("State") or {}
        command = " ".join([c.get("Path", "")] + list(c.get("Args") or [])).strip()
        return {
            "Id": self.id,
            "Names": [self.name],
            "Image": config.get("Image", ""),
            "ImageID": c.get("Image", ""),
            "Command": command,
            "Created": self.created // 10**9,
            "Ports": self._summary_ports(settings.get("Ports") or {}),
            "Labels": config.get("Labels") or {},
            "State": state.get("Status", "running" if self.running else "exited"),
            "Status": self._status(state),
            "HostConfig": {"NetworkMode": host_config.get("NetworkMode", "default")},
            "NetworkSettings": {"Networks": settings.get("Networks") or {}},
            "Mounts": c.get("Mounts") or [],
        }

    @staticmethod
    def _summary_ports(ports):
        result = []
        for key, bindings in ports.items():
            port, _, proto = key.partition("/")
            if not bindings:
                result.append({"PrivatePort": int(port), "Type": proto or "tcp"})
                continue
            for b in bindings:
                entry = {"IP": b.get("HostIp", ""), "PrivatePort": int(port), "Type": proto or "tcp"}
                if b.get("HostPort"):
                    entry["PublicPort"] = int(b["HostPort"])
                result.append(entry)
        return result

    def _status(self, state):
        if self.running:
            if not state.get("StartedAt"):
                return "Up"
            started = _parse_time(state["StartedAt"]) // 10**9
            return "Up " + _human_duration(max(0, int(time.time()) - started))
        finished = state.get("FinishedAt") or ""
        if not finished or finished.startswith("0001-"):
            return "Created"
        ago = max(0, int(time.time()) - _parse_time(finished) // 10**9)
        return "Exited (%d) %s ago" % (state.get("ExitCode", 0), _human_duration(ago))


class Engine:
    def __init__(self, containers, vanish=()):
        self.containers = containers
        self.vanish = set(vanish)

    @classmethod
    def from_directory(cls, directory, vanish=()):
        containers = []
        files = sorted(pathlib.Path(directory).glob("*.json"))
        if not files:
            raise ValueError("no *.json fixtures in %s" % directory)
        for path in files:
            data = json.loads(path.read_text(encoding="utf-8"))
            for item in data if isinstance(data, list) else [data]:
                containers.append(Container(item, str(path)))
        ids = [c.id for c in containers]
        if len(set(ids)) != len(ids):
            raise ValueError("duplicate container Id in %s" % directory)
        return cls(containers, vanish)

    def _vanished(self, container):
        return (container.id in self.vanish or container.name[1:] in self.vanish
                or any(len(v) >= 12 and container.id.startswith(v) for v in self.vanish))

    def list(self, query):
        if query.get("filters", ["{}"])[0] not in ("", "{}"):
            # Silently ignoring filters would answer a different question.
            raise EngineError(400, "fake engine: filters are not supported")
        show_all = query.get("all", ["0"])[0] in ("1", "true", "True")
        chosen = [c for c in self.containers if show_all or c.running]
        # The engine answers newest first; a stable sort keeps fixture order for ties.
        chosen.sort(key=lambda c: c.created, reverse=True)
        limit = int(query.get("limit", ["-1"])[0] or -1)
        if limit > 0:
            chosen = chosen[:limit]
        return [c.summary() for c in chosen]

    def find(self, ref):
        """The engine's lookup order: full ID, then exact name, then ID prefix."""
        if not ref:
            raise EngineError(400, "invalid container name or ID: value is empty")
        found = None
        for c in self.containers:
            if c.id == ref:
                found = c
                break
        if found is None:
            name = ref if ref.startswith("/") else "/" + ref
            found = next((c for c in self.containers if c.name == name), None)
        if found is None:
            matches = [c for c in self.containers if c.id.startswith(ref)]
            if len(matches) > 1:
                raise EngineError(400, "multiple IDs found with provided prefix: %s" % ref)
            found = matches[0] if matches else None
        if found is None or self._vanished(found):
            raise EngineError(404, "No such container: %s" % ref)
        return found.inspect


def version_document():
    return {
        "Platform": {"Name": "Docker Engine - Community"},
        "Components": [{"Name": "Engine", "Version": ENGINE_VERSION,
                        "Details": {"ApiVersion": API_VERSION, "MinAPIVersion": MIN_API_VERSION,
                                    "Os": "linux", "Arch": "amd64"}}],
        "Version": ENGINE_VERSION,
        "ApiVersion": API_VERSION,
        "MinAPIVersion": MIN_API_VERSION,
        "GitCommit": "0000000",
        "GoVersion": "go1.24.3",
        "Os": "linux",
        "Arch": "amd64",
        "KernelVersion": "6.1.0-fake",
        "BuildTime": "2025-05-30T12:00:00.000000000+00:00",
    }


def info_document(engine):
    running = sum(1 for c in engine.containers if c.running)
    return {
        "ID": "FAKE:ENGINE",
        "Containers": len(engine.containers),
        "ContainersRunning": running,
        "ContainersPaused": 0,
        "ContainersStopped": len(engine.containers) - running,
        "Name": "fake-engine",
        "ServerVersion": ENGINE_VERSION,
        "OSType": "linux",
        "OperatingSystem": "Fake Engine",
        "Architecture": "x86_64",
        # inspect asks whether swarm objects exist before trying them.
        "Swarm": {"NodeID": "", "NodeAddr": "", "LocalNodeState": "inactive",
                  "ControlAvailable": False, "Error": "", "RemoteManagers": None},
    }


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "Docker/%s (linux)" % ENGINE_VERSION
    sys_version = ""

    def setup(self):
        super().setup()
        # Small answers otherwise wait for the peer's delayed ACK (~40 ms each).
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, fmt, *args):
        pass

    def _record(self, status):
        log = self.server.request_log
        if log is not None:
            with self.server.log_lock:
                log.write("%s %s %d\n" % (self.command, self.path, status))
                log.flush()

    def _send(self, status, body, content_type="application/json", head=False, extra_headers=()):
        reason = http.HTTPStatus(status).phrase
        headers = [
            "HTTP/1.1 %d %s" % (status, reason),
            "Api-Version: " + API_VERSION,
            "Docker-Experimental: false",
            "Ostype: linux",
            "Server: " + self.server_version,
            "Date: " + email.utils.formatdate(usegmt=True),
            "Content-Type: " + content_type,
            "Content-Length: %d" % len(body),
        ]
        headers += extra_headers
        data = ("\r\n".join(headers) + "\r\n\r\n").encode("ascii")
        if not head:
            data += body
        # One write per answer; see setup().
        self.wfile.write(data)
        self._record(status)

    def _send_json(self, status, document, head=False):
        # The engine's encoder ends every document with a line feed.
        body = (json.dumps(document, ensure_ascii=False) + "\n").encode("utf-8")
        self._send(status, body, head=head)

    def _route(self, head=False):
        parsed = urllib.parse.urlsplit(self.path)
        path = parsed.path
        query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        m = _VERSIONED.match(path)
        if m:
            asked = (int(m.group(1)), int(m.group(2)))
            if asked > _version_tuple(API_VERSION):
                raise EngineError(400, "client version %d.%d is too new. Maximum supported API version is %s"
                                  % (asked + (API_VERSION,)))
            if asked < _version_tuple(MIN_API_VERSION):
                raise EngineError(400, "client version %d.%d is too old. Minimum supported API version is %s, "
                                  "please upgrade your client to a newer version" % (asked + (MIN_API_VERSION,)))
            path = m.group(3)
        engine = self.server.engine
        if path == "/_ping":
            self._send(200, b"OK", "text/plain; charset=utf-8", head=head, extra_headers=(
                "Builder-Version: 2", "Swarm: inactive",
                "Cache-Control: no-cache, no-store, must-revalidate", "Pragma: no-cache"))
            return
        if head:
            raise EngineError(404, "page not found")
        if path == "/version":
            self._send_json(200, version_document())
        elif path == "/info":
            self._send_json(200, info_document(engine))
        elif path == "/containers/json":
            self._send_json(200, engine.list(query))
        elif _CONTAINER_INSPECT.match(path):
            ref = urllib.parse.unquote(_CONTAINER_INSPECT.match(path).group(1))
            self._send_json(200, engine.find(ref))
        else:
            # inspect without --type tries images, networks, volumes and
            # plugins after containers; each must be a plain "not found".
            self._not_found_other(path)

    def _not_found_other(self, path):
        for pattern, message in ((r"^/images/(.+)/json$", "No such image: %s"),
                                 (r"^/networks/([^/]+)$", "network %s not found"),
                                 (r"^/volumes/([^/]+)$", "get %s: no such volume"),
                                 (r"^/plugins/(.+)/json$", 'plugin "%s" not found')):
            m = re.match(pattern, path)
            if m:
                raise EngineError(404, message % urllib.parse.unquote(m.group(1)))
        raise EngineError(404, "page not found")

    def _handle(self, head=False):
        try:
            self._route(head=head)
        except EngineError as e:
            self._send_json(e.status, {"message": e.message}, head=head)

    def do_GET(self):
        self._handle()

    def do_HEAD(self):
        self._handle(head=True)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self._send_json(404, {"message": "page not found"})

    do_PUT = do_DELETE = do_POST


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, engine, request_log=None):
        super().__init__(("127.0.0.1", 0), Handler)
        self.engine = engine
        self.request_log = request_log
        self.log_lock = threading.Lock()

    @property
    def port(self):
        return self.server_address[1]


def main(argv=None):
    parser = argparse.ArgumentParser(description="Fake Docker Engine API on 127.0.0.1")
    parser.add_argument("--fixtures", required=True, help="directory of docker-inspect shaped *.json files")
    parser.add_argument("--port-file", help="write the chosen port here (atomically) once listening")
    parser.add_argument("--vanish", action="append", default=[], metavar="ID_OR_NAME",
                        help="list this container but answer 404 when it is inspected")
    parser.add_argument("--request-log", help="append one line per request: METHOD PATH STATUS")
    parser.add_argument("--lifetime", type=float, default=900.0,
                        help="stop on its own after this many seconds (default 900)")
    args = parser.parse_args(argv)

    engine = Engine.from_directory(args.fixtures, args.vanish)
    log = open(args.request_log, "a", encoding="utf-8") if args.request_log else None
    server = Server(engine, log)

    def stop(*_):
        # shutdown() waits for serve_forever, so it must not run on its thread.
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    timer = threading.Timer(args.lifetime, stop)
    timer.daemon = True
    timer.start()

    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w", encoding="ascii") as f:
            f.write("%d\n" % server.port)
        os.replace(tmp, args.port_file)
    print(server.port, flush=True)

    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        timer.cancel()
        server.server_close()
        if log:
            log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
