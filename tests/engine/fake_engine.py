#!/usr/bin/python3
"""A small stand-in for the Docker Engine API, enough for the real docker
client to answer `docker ps --format ...`, `docker inspect --format ...` and
`docker image inspect --format ...`.

The containers come from JSON files in the shape `docker inspect` prints (an
array of container objects, or one object), the images from the JSON files of
the fixture directory's `images` folder, in the shape `docker image inspect`
prints. The list endpoint derives its summaries from the containers the way
the engine does, so the client does all the formatting itself and the tool
under test sees exactly what it would see in front of a real engine.

Every answer that does not depend on the clock is serialised once, at
start-up (of the listing, everything but each container's "Status" text),
containers are found by dictionary or by bisecting the sorted IDs, and
requests are read by a small HTTP/1.1 reader instead of http.server's. A
request then costs about 0.05-0.1 ms, as little as a real engine's: the
benchmark in bench/ times the docker client against this server, and time
spent here would be counted against the client.

Only loopback: the server binds 127.0.0.1 on a port the kernel picks. It stops
on SIGTERM/SIGINT and, so that a crashed test run never leaves it behind, on
its own after --lifetime seconds.

    fake_engine.py --fixtures DIR [--port-file F] [--vanish ID_OR_NAME]...
                   [--vanish-image ID_OR_TAG]... [--request-log F] [--lifetime SECONDS]
"""

import argparse
import bisect
import datetime
import email.utils
import http
import json
import os
import pathlib
import re
import signal
import socketserver
import sys
import threading
import time
import urllib.parse

ENGINE_VERSION = "28.2.2"
API_VERSION = "1.50"
MIN_API_VERSION = "1.24"

_VERSIONED = re.compile(r"^/v(\d+)\.(\d+)(/.*)$")
_CONTAINER_INSPECT = re.compile(r"^/containers/([^/]+)/json$")
# An image reference may hold slashes (ghcr.io/example/app:1), and the client
# sends it as it is.
_IMAGE_INSPECT = re.compile(r"^/images/(.+)/json$")
_IMAGE_ID = re.compile(r"^sha256:[0-9a-f]{64}$")
_HEX_ID = re.compile(r"^[0-9a-f]{64}$")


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


def _json_text(value):
    # The engine's encoder ends every document with a line feed.
    return json.dumps(value, ensure_ascii=False)


def _json_body(document):
    return (_json_text(document) + "\n").encode("utf-8")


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
        state = inspect.get("State") or {}
        self._started = _parse_time(state["StartedAt"]) // 10**9 if state.get("StartedAt") else None
        finished = state.get("FinishedAt") or ""
        self._finished = (None if not finished or finished.startswith("0001-")
                          else _parse_time(finished) // 10**9)
        self._exit_code = state.get("ExitCode", 0)
        # The answers, serialised once.
        self.inspect_body = _json_body(inspect)
        self._summary_head, self._summary_tail = self._summary_pieces()

    def summary(self, now=None):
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
            "Status": self.status(int(time.time()) if now is None else now),
            "HostConfig": {"NetworkMode": host_config.get("NetworkMode", "default")},
            "NetworkSettings": {"Networks": settings.get("Networks") or {}},
            "Mounts": c.get("Mounts") or [],
        }

    def _summary_pieces(self):
        """The summary's JSON text before and after the value of "Status",
        the only part that changes with the clock. json.dumps writes an object
        as '{' + ', '.join('KEY: VALUE') + '}', so the pieces joined around
        the encoded status are exactly json.dumps(self.summary())."""
        items = list(self.summary(now=0).items())
        at = [key for key, _ in items].index("Status")

        def members(pairs):
            return ", ".join("%s: %s" % (_json_text(k), _json_text(v)) for k, v in pairs)

        head = "{" + members(items[:at]) + (", " if at else "") + '"Status": '
        tail = (", " + members(items[at + 1:]) if at + 1 < len(items) else "") + "}"
        return head.encode("utf-8"), tail.encode("utf-8")

    def summary_json(self, now):
        """json.dumps(self.summary()) as UTF-8, from the prepared pieces."""
        return self._summary_head + _json_body(self.status(now))[:-1] + self._summary_tail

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

    def status(self, now):
        """The "Status" text of the summary at `now` (seconds since the epoch)."""
        if self.running:
            if self._started is None:
                return "Up"
            return "Up " + _human_duration(max(0, now - self._started))
        if self._finished is None:
            return "Created"
        return "Exited (%d) %s ago" % (self._exit_code, _human_duration(max(0, now - self._finished)))


class Image:
    def __init__(self, inspect, origin):
        self.inspect = inspect
        self.origin = origin
        self.id = inspect.get("Id", "")
        if not _IMAGE_ID.match(self.id):
            raise ValueError("%s: image Id must be sha256: and 64 lower-case hex digits, got %r"
                             % (origin, self.id))
        self.tags = list(inspect.get("RepoTags") or [])
        self.digests = list(inspect.get("RepoDigests") or [])
        # The answer, serialised once.
        self.inspect_body = _json_body(inspect)


def _familiar(reference):
    """A reference as the engine keeps tags and digests: without Docker
    Hub's default registry and library/ namespace, and with :latest when it
    names neither a tag nor a digest."""
    for prefix in ("docker.io/library/", "index.docker.io/library/", "docker.io/", "index.docker.io/"):
        if reference.startswith(prefix):
            reference = reference[len(prefix):]
            break
    last = reference.rsplit("/", 1)[-1]
    if "@" not in reference and ":" not in last:
        reference += ":latest"
    return reference


class Engine:
    def __init__(self, containers, vanish=(), images=(), vanish_images=()):
        self.containers = containers
        self.vanish = set(vanish)
        self.images = list(images)
        # Lookups: full ID and name by dictionary (the first container of a
        # name wins, as a scan in fixture order would find it), ID prefixes
        # by bisection of the sorted IDs.
        self._by_id = {c.id: c for c in containers}
        self._by_name = {}
        for c in containers:
            self._by_name.setdefault(c.name, c)
        self._sorted_ids = sorted(self._by_id)
        self._vanished_ids = {c.id for c in containers if self._vanished(c)}
        # The engine answers newest first; a stable sort keeps fixture order for ties.
        newest_first = sorted(containers, key=lambda c: c.created, reverse=True)
        self._listing = {False: [c for c in newest_first if c.running], True: newest_first}
        # Images by ID (with and without "sha256:"), by tag and by digest; the
        # first image of a tag wins. A vanished image is found by none of them.
        self._images = {}
        for image in self.images:
            for ref in [image.id, image.id[len("sha256:"):]] + image.tags + image.digests:
                self._images.setdefault(ref, image)
        vanished = {self._images.get(v) or self._images.get(_familiar(v)) for v in vanish_images}
        self._images = {ref: image for ref, image in self._images.items() if image not in vanished}
        self.version_body = _json_body(version_document())
        self.info_body = _json_body(info_document(self))

    @classmethod
    def from_directory(cls, directory, vanish=(), vanish_images=()):
        directory = pathlib.Path(directory)
        files = sorted(directory.glob("*.json"))
        if not files:
            raise ValueError("no *.json fixtures in %s" % directory)
        containers = [Container(item, str(path)) for path in files for item in _fixture_items(path)]
        ids = [c.id for c in containers]
        if len(set(ids)) != len(ids):
            raise ValueError("duplicate container Id in %s" % directory)
        images = [Image(item, str(path)) for path in sorted((directory / "images").glob("*.json"))
                  for item in _fixture_items(path)]
        image_ids = [i.id for i in images]
        if len(set(image_ids)) != len(image_ids):
            raise ValueError("duplicate image Id in %s" % (directory / "images"))
        return cls(containers, vanish, images, vanish_images)

    def _vanished(self, container):
        return (container.id in self.vanish or container.name[1:] in self.vanish
                or any(len(v) >= 12 and container.id.startswith(v) for v in self.vanish))

    def _chosen(self, query):
        if query.get("filters", ["{}"])[0] not in ("", "{}"):
            # Silently ignoring filters would answer a different question.
            raise EngineError(400, "fake engine: filters are not supported")
        show_all = query.get("all", ["0"])[0] in ("1", "true", "True")
        chosen = self._listing[show_all]
        limit = int(query.get("limit", ["-1"])[0] or -1)
        return chosen[:limit] if limit > 0 else chosen

    def list(self, query):
        now = int(time.time())
        return [c.summary(now) for c in self._chosen(query)]

    def list_body(self, query):
        """The answer of GET /containers/json: the body of json.dumps(self.list(query))."""
        now = int(time.time())
        return b"[" + b", ".join(c.summary_json(now) for c in self._chosen(query)) + b"]\n"

    def find_container(self, ref):
        """The engine's lookup order: full ID, then exact name, then ID prefix."""
        if not ref:
            raise EngineError(400, "invalid container name or ID: value is empty")
        found = self._by_id.get(ref)
        if found is None:
            found = self._by_name.get(ref if ref.startswith("/") else "/" + ref)
        if found is None:
            ids = self._sorted_ids
            at = bisect.bisect_left(ids, ref)
            if at < len(ids) and ids[at].startswith(ref):
                if at + 1 < len(ids) and ids[at + 1].startswith(ref):
                    raise EngineError(400, "multiple IDs found with provided prefix: %s" % ref)
                found = self._by_id[ids[at]]
        if found is None or found.id in self._vanished_ids:
            raise EngineError(404, "No such container: %s" % ref)
        return found

    def find(self, ref):
        return self.find_container(ref).inspect

    def find_image(self, ref):
        """An image by ID ("sha256:..." or the 64 digits alone), tag or
        digest, as the engine keeps them (nginx:1.25 is also
        docker.io/library/nginx:1.25; a name alone means :latest). Short ID
        prefixes are not looked up."""
        found = self._images.get(ref)
        if found is None and not _HEX_ID.match(ref):
            found = self._images.get(_familiar(ref))
        if found is None:
            raise EngineError(404, "No such image: %s" % ref)
        return found


def _fixture_items(path):
    data = json.loads(path.read_text(encoding="utf-8"))
    return data if isinstance(data, list) else [data]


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
        "Images": len(engine.images),
        "Name": "fake-engine",
        "ServerVersion": ENGINE_VERSION,
        "OSType": "linux",
        "OperatingSystem": "Fake Engine",
        "Architecture": "x86_64",
        # inspect asks whether swarm objects exist before trying them.
        "Swarm": {"NodeID": "", "NodeAddr": "", "LocalNodeState": "inactive",
                  "ControlAvailable": False, "Error": "", "RemoteManagers": None},
    }


# Limits of the request reader, those of Python's http.server.
_MAX_LINE = 65536
_MAX_HEADERS = 100
_API = _version_tuple(API_VERSION)
_MIN_API = _version_tuple(MIN_API_VERSION)
_SERVER = "Docker/%s (linux)" % ENGINE_VERSION
_PING_HEADERS = ("Builder-Version: 2", "Swarm: inactive",
                 "Cache-Control: no-cache, no-store, must-revalidate", "Pragma: no-cache")
_OTHER_OBJECTS = tuple((re.compile(pattern), message) for pattern, message in (
    (r"^/networks/([^/]+)$", "network %s not found"),
    (r"^/volumes/([^/]+)$", "get %s: no such volume"),
    (r"^/plugins/(.+)/json$", 'plugin "%s" not found')))


class BadRequest(Exception):
    """A request that cannot be read; answered, then the connection is closed."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


class _Clock:
    """The Date header's text, formatted once per second."""

    def __init__(self):
        self._second = None
        self._text = ""

    def date(self):
        second = int(time.time())
        if second != self._second:
            # Two threads may both format it; both write the same text.
            self._text = email.utils.formatdate(second, usegmt=True)
            self._second = second
        return self._text


class Handler(socketserver.StreamRequestHandler):
    """A lean HTTP/1.1 server side: keep-alive, Content-Length and chunked
    request bodies, HEAD, one write per answer. It reads the request line and
    headers with readline and looks only at the headers it needs."""

    # Small answers otherwise wait for the peer's delayed ACK (~40 ms each);
    # StreamRequestHandler.setup() sets TCP_NODELAY.
    disable_nagle_algorithm = True

    def handle(self):
        while self._serve_one():
            pass

    def _serve_one(self):
        """Answer one request; False when the connection is to be closed."""
        self.command, self.path = "-", "-"
        try:
            request = self._read_request()
        except BadRequest as e:
            self._send(e.status, _json_body({"message": e.message}), head=self.command == "HEAD")
            return False
        except (ConnectionError, TimeoutError):
            return False
        if request is None:
            return False
        method, keep_alive = request
        head = method == "HEAD"
        try:
            if method in ("GET", "HEAD"):
                self._route(head)
            else:
                self._send(404, _json_body({"message": "page not found"}))
        except EngineError as e:
            self._send(e.status, _json_body({"message": e.message}), head=head)
        return keep_alive

    def _readline(self):
        line = self.rfile.readline(_MAX_LINE + 1)
        if len(line) > _MAX_LINE:
            raise BadRequest(431 if self.command != "-" else 414, "line too long")
        return line

    def _read_request(self):
        """(method, keep_alive) of the next request, its body read and
        dropped; None at the end of the connection."""
        line = self._readline()
        while line in (b"\r\n", b"\n"):  # blank lines before a request are allowed
            line = self._readline()
        if not line:
            return None
        words = line.decode("iso-8859-1").split()
        if len(words) != 3 or not words[2].startswith("HTTP/1."):
            raise BadRequest(400, "malformed request line")
        method, target, version = words
        if target.startswith("//"):
            target = "/" + target.lstrip("/")
        self.command, self.path = method, target

        connection = expect = transfer = ""
        length = 0
        for _ in range(_MAX_HEADERS + 1):
            line = self._readline()
            if line in (b"\r\n", b"\n", b""):
                break
            name, colon, value = line.decode("iso-8859-1").partition(":")
            if not colon:
                raise BadRequest(400, "malformed header line")
            name = name.strip().lower()
            if name == "content-length":
                try:
                    length = int(value)
                except ValueError:
                    raise BadRequest(400, "bad Content-Length") from None
                if length < 0:
                    raise BadRequest(400, "bad Content-Length")
            elif name == "connection":
                connection = value.strip().lower()
            elif name == "transfer-encoding":
                transfer = value.strip().lower()
            elif name == "expect":
                expect = value.strip().lower()
        else:
            raise BadRequest(431, "too many headers")
        if not line:
            return None

        tokens = {t.strip() for t in connection.split(",")}
        keep_alive = "close" not in tokens if version == "HTTP/1.1" else "keep-alive" in tokens
        if expect == "100-continue" and version == "HTTP/1.1":
            self.request.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        if transfer == "chunked":
            self._skip_chunked_body()
        elif length:
            if len(self.rfile.read(length)) != length:
                return None
        return method, keep_alive

    def _skip_chunked_body(self):
        while True:
            size_line = self._readline()
            try:
                size = int(size_line.split(b";", 1)[0], 16)
            except ValueError:
                raise BadRequest(400, "bad chunk size") from None
            if size == 0:
                while self._readline() not in (b"\r\n", b"\n", b""):  # trailer fields
                    pass
                return
            self.rfile.read(size + 2)  # the chunk and its CRLF

    def _record(self, status):
        log = self.server.request_log
        if log is not None:
            with self.server.log_lock:
                log.write("%s %s %d\n" % (self.command, self.path, status))
                log.flush()

    def _send(self, status, body, content_type="application/json", head=False, extra_headers=()):
        headers = [
            "HTTP/1.1 %d %s" % (status, http.HTTPStatus(status).phrase),
            "Api-Version: " + API_VERSION,
            "Docker-Experimental: false",
            "Ostype: linux",
            "Server: " + _SERVER,
            "Date: " + self.server.clock.date(),
            "Content-Type: " + content_type,
            "Content-Length: %d" % len(body),
        ]
        headers += extra_headers
        data = ("\r\n".join(headers) + "\r\n\r\n").encode("ascii")
        if not head:
            data += body
        # One write per answer; see disable_nagle_algorithm.
        self.request.sendall(data)
        self._record(status)

    def _route(self, head):
        target = self.path
        if "?" in target or "#" in target or not target.startswith("/"):
            parsed = urllib.parse.urlsplit(target)
            path = parsed.path
            query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        else:
            path, query = target, {}
        m = _VERSIONED.match(path)
        if m:
            asked = (int(m.group(1)), int(m.group(2)))
            if asked > _API:
                raise EngineError(400, "client version %d.%d is too new. Maximum supported API version is %s"
                                  % (asked + (API_VERSION,)))
            if asked < _MIN_API:
                raise EngineError(400, "client version %d.%d is too old. Minimum supported API version is %s, "
                                  "please upgrade your client to a newer version" % (asked + (MIN_API_VERSION,)))
            path = m.group(3)
        engine = self.server.engine
        if path == "/_ping":
            self._send(200, b"OK", "text/plain; charset=utf-8", head=head, extra_headers=_PING_HEADERS)
            return
        if head:
            raise EngineError(404, "page not found")
        m = _CONTAINER_INSPECT.match(path)
        if m:
            ref = m.group(1)
            if "%" in ref:
                ref = urllib.parse.unquote(ref)
            self._send(200, engine.find_container(ref).inspect_body)
        elif path == "/containers/json":
            self._send(200, engine.list_body(query))
        elif (m := _IMAGE_INSPECT.match(path)):
            self._send(200, engine.find_image(urllib.parse.unquote(m.group(1))).inspect_body)
        elif path == "/version":
            self._send(200, engine.version_body)
        elif path == "/info":
            self._send(200, engine.info_body)
        else:
            # inspect without --type tries images, networks, volumes and
            # plugins after containers; the last three must be a plain "not found".
            for pattern, message in _OTHER_OBJECTS:
                m = pattern.match(path)
                if m:
                    raise EngineError(404, message % urllib.parse.unquote(m.group(1)))
            raise EngineError(404, "page not found")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = False
    request_queue_size = 64

    def __init__(self, engine, request_log=None):
        super().__init__(("127.0.0.1", 0), Handler)
        self.engine = engine
        self.request_log = request_log
        self.log_lock = threading.Lock()
        self.clock = _Clock()

    @property
    def port(self):
        return self.server_address[1]


def main(argv=None):
    parser = argparse.ArgumentParser(description="Fake Docker Engine API on 127.0.0.1")
    parser.add_argument("--fixtures", required=True, help="directory of docker-inspect shaped *.json files")
    parser.add_argument("--port-file", help="write the chosen port here (atomically) once listening")
    parser.add_argument("--vanish", action="append", default=[], metavar="ID_OR_NAME",
                        help="list this container but answer 404 when it is inspected")
    parser.add_argument("--vanish-image", action="append", default=[], metavar="ID_OR_TAG",
                        help="answer 404 when this image is inspected, as for an image not there")
    parser.add_argument("--request-log", help="append one line per request: METHOD PATH STATUS")
    parser.add_argument("--lifetime", type=float, default=900.0,
                        help="stop on its own after this many seconds (default 900)")
    args = parser.parse_args(argv)

    engine = Engine.from_directory(args.fixtures, args.vanish, args.vanish_image)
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
