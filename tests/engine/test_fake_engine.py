#!/usr/bin/python3
"""The fake engine, checked through the real docker client: what `docker ps`
and `docker inspect` print against it must be what they print against a real
engine holding the same containers. The expectations below are written out
from the fixture files by hand, not read back from the server."""

import http.client
import json
import pathlib
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import harness  # noqa: E402

DOCKER = None
WORLD = harness.FIXTURES / "world"

WEB_ID = "5e1f70d2aa77a848da2b7aa238608bc0bd4def70ce03f9492712640bdc1d366d"
CACHE_ID = "1e8aeda012abce74536ad74966da7b937c39fca59e2d2e2ac2549e126b881506"
WORKER_ID12 = "5e1a5887bda4"


def split_inspection(text):
    """The four JSON values, the restart policy and the rest (the retry count
    and three more JSON values) of one inspection line."""
    decoder = json.JSONDecoder()
    values, pos = [], 0
    for _ in range(4):
        value, end = decoder.raw_decode(text, pos)
        values.append((value, text[pos:end]))
        assert text[end] == " ", repr(text[end:end + 20])
        pos = end + 1
    policy, _, rest = text[pos:].partition(" ")
    return values, policy, rest


def split_later_pieces(rest):
    """(retry count, tmpfs, network mode, image) from the rest of a line."""
    decoder = json.JSONDecoder()
    retries, _, text = rest.partition(" ")
    values, pos = [], 0
    for _ in range(3):
        value, end = decoder.raw_decode(text, pos)
        values.append(value)
        pos = end + 1
    assert text[pos - 1:] == "\n", repr(text[pos - 1:])
    return (retries, *values)


def read_response(stream, head=False):
    """(status, headers with lower-case names, body) of one answer read from
    a socket's file; HEAD answers carry no body whatever their length says."""
    status_line = stream.readline()
    if not status_line:
        return None
    status = int(status_line.split()[1])
    headers = {}
    while True:
        line = stream.readline()
        if line in (b"\r\n", b""):
            break
        name, _, value = line.decode("iso-8859-1").partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", 0))
    body = b"" if head or status == 100 else stream.read(length)
    return status, headers, body


class ClientTestCase(unittest.TestCase):
    vanish = ()

    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="engine-test-")
        cls.client = harness.ClientEnvironment(DOCKER, cls._tmp.name)
        cls.engine = harness.FakeEngine(WORLD, vanish=cls.vanish).start()

    @classmethod
    def tearDownClass(cls):
        cls.engine.stop()
        cls._tmp.cleanup()

    def docker(self, *args, **env):
        return subprocess.run(["docker", *args], env=self.client.env(self.engine, **env),
                              capture_output=True, timeout=60)


class ListingTest(ClientTestCase):
    def test_listing_template_prints_running_containers_newest_first(self):
        result = self.docker("ps", "--format", harness.LISTING_TEMPLATE)
        self.assertEqual(result.returncode, 0, result.stderr)
        # Short IDs, names without "/", digests cut off the image, an empty
        # label still leaves its separating blank; shop-migrate-1 has exited.
        self.assertEqual(result.stdout.decode(), (
            "e89139c9c9fc buildx_buildkit_builder0 moby/buildkit:buildx-stable-1  \n"
            "5815102b5c95 relaxed_turing redis:7-alpine  \n"
            "887804781e81 shop-exporter-1 nginx/nginx-prometheus-exporter:1.1.0 shop \n"
            "5e1a5887bda4 shop-worker-1 ghcr.io/example/shop-worker:2024.05 shop \n"
            "5e1f70d2aa77 shop-web-1 nginx:1.25-alpine shop \n"
            "1e8aeda012ab shop-cache-1 redis:7-alpine shop \n"
            "ddfbba769c56 shop-db-1 postgres:16.3 shop \n"
            "78407ab88dcf monitoring_agent.q8wq7f2g9qj0x6a2yx1yb3d0c.k1hn5p2w8xz4c7m9v3b6n0l2j "
            "portainer/agent:2.20.3  monitoring\n"
            "247328a78276 monitoring_prometheus.1.r2y3kq9n6dyf5vbbqjg3a1m7h prom/prometheus:v2.53.0  monitoring\n"
            "023b552dc1db blog-debug-1 nicolaka/netshoot:v0.13 blog \n"
            "0ab7099aa8c9 blog-whoami-1 traefik/whoami:v1.10 blog \n"
            "9bf1a695d317 blog-metrics-1 prom/node-exporter:v1.8.1 blog \n"
            "814a60c6075f blog-sftp-1 atmoz/sftp:alpine blog \n"
            "1f722ecaf315 blog-app-1 ghost:5.85 blog \n"))

    def test_all_adds_stopped_containers(self):
        running = self.docker("ps", "--format", "{{.Names}}").stdout.decode().split()
        everything = self.docker("ps", "-a", "--format", "{{.Names}} {{.State}}").stdout.decode().splitlines()
        self.assertNotIn("shop-migrate-1", running)
        self.assertIn("shop-migrate-1 exited", everything)
        self.assertEqual(len(everything), len(running) + 1)

    def test_summary_ports_come_from_the_assigned_ports(self):
        result = self.docker("ps", "--filter", "name=x", "--format", "{{.Names}}")
        # Filters are refused, not ignored: a fake that ignored them would
        # answer a different question without anyone noticing.
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"filters are not supported", result.stderr)
        lines = self.docker("ps", "--format", "{{.Names}}|{{.Ports}}").stdout.decode().splitlines()
        ports = dict(line.split("|", 1) for line in lines)
        self.assertEqual(ports["shop-db-1"], "5432/tcp")
        self.assertEqual(ports["blog-app-1"], "127.0.0.1:2368->2368/tcp")
        self.assertIn("127.0.0.1:32768->9000/tcp", ports["shop-web-1"])
        self.assertIn("[::1]:8080->80/tcp", ports["shop-web-1"])
        self.assertIn("0.0.0.0:5353->53/udp", ports["shop-web-1"])


class InspectionTest(ClientTestCase):
    def inspect(self, *refs, template=harness.INSPECTION_TEMPLATE):
        return self.docker("inspect", "--format", template, *refs)

    def test_inspection_template_pieces(self):
        # (container, environment, network names, mounts, port bindings, restart policy)
        cases = [
            ("shop-web-1",
             ["TZ=Europe/Berlin", "JAVA_OPTS=-Xmx1g -Xms1g", "ALLOWED_HOSTS=shop.example.com,www.shop.example.com",
              'MOTD=say "hi" <b>&amp;</b>', "PRICE_FORMAT=$%.2f", "GREETING=Grüße, 世界",
              "HEADER=X-Frame-Options: DENY", "NOTE=it's a: test", "EMPTY=",
              "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "NGINX_VERSION=1.25.5"],
             ["shop_backend", "shop_frontend"],
             [{"Type": "bind", "Source": "/srv/shop/static files", "Destination": "/usr/share/nginx/html",
               "Mode": "ro", "RW": False, "Propagation": "rprivate"},
              {"Type": "bind", "Source": "/srv/shop/nginx.conf", "Destination": "/etc/nginx/conf.d/default.conf",
               "Mode": "ro", "RW": False, "Propagation": "rprivate"},
              {"Type": "tmpfs", "Source": "", "Destination": "/var/cache/nginx", "Mode": "", "RW": True,
               "Propagation": ""}],
             '{"443/tcp":[{"HostIp":"","HostPort":"8443"}],"53/udp":[{"HostIp":"","HostPort":"5353"}],'
             '"80/tcp":[{"HostIp":"0.0.0.0","HostPort":"8080"},{"HostIp":"::1","HostPort":"8080"}],'
             '"9000/tcp":[{"HostIp":"127.0.0.1","HostPort":""}],"9001/tcp":[{"HostIp":"","HostPort":""}]}',
             "always", ("0", {"/var/cache/nginx": ""}, "shop_frontend", "nginx:1.25-alpine")),
            ("shop-db-1",
             ["POSTGRES_PASSWORD=pa$$word", "POSTGRES_DB=shop", "PGDATA=/var/lib/postgresql/data/pgdata",
              "LANG=en_US.utf8", "PG_MAJOR=16"],
             ["shop_backend"],
             [{"Type": "volume", "Name": "shop_pgdata", "Source": "/var/lib/docker/volumes/shop_pgdata/_data",
               "Destination": "/var/lib/postgresql/data", "Driver": "local", "Mode": "z", "RW": True,
               "Propagation": ""},
              {"Type": "bind", "Source": "/home/dev/My Projects/shop/init.sql",
               "Destination": "/docker-entrypoint-initdb.d/init.sql", "Mode": "ro", "RW": False,
               "Propagation": "rprivate"}],
             "{}", "unless-stopped",
             ("0", None, "shop_backend",
              "postgres:16.3@sha256:ad2c65b6cc3b5d8e5c09f770ca3fbdd660e5b6f6eea7b8221bd79c967964f9c8")),
            ("shop-cache-1", ["REDIS_ARGS=--save 60 1 --appendonly yes", "REDIS_VERSION=7.2.5"], ["shop_backend"],
             None, '{"6379/tcp":[]}', "no", ("0", None, "shop_backend", "redis:7-alpine")),
            ("shop-worker-1", None, ["bridge", "shop_backend"], [], "{}", "on-failure",
             ("5", None, "shop_backend", "ghcr.io/example/shop-worker:2024.05")),
            # Sharing shop-web-1's network stack: no networks, no ports of its own.
            ("shop-exporter-1", None, [],
             [{"Type": "bind", "Source": "/proc", "Destination": "/host/proc", "Mode": "ro,rslave", "RW": False,
               "Propagation": "rslave"}],
             "{}", "on-failure",
             ("3", {"/tmp": "rw,noexec,nosuid,size=16m"}, "container:" + WEB_ID,
              "nginx/nginx-prometheus-exporter:1.1.0@sha256:"
              "304334d686c3e04b9431f0e6a1dc77cad27cfafd65b973169850bde842a8044b")),
            ("blog-metrics-1", ["PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"], ["host"],
             None, "{}", "unless-stopped", ("0", None, "host", "prom/node-exporter:v1.8.1")),
            # No restart policy name at all: an empty piece between two blanks.
            ("blog-sftp-1", ["SFTP_USERS=editor:changeme:1001"], ["blog_default"], None,
             '{"22/tcp":[{"HostIp":"","HostPort":"2222"}]}', "", ("0", None, "blog_default", "atmoz/sftp:alpine")),
        ]
        for name, env, networks, mounts, ports, restart, later in cases:
            with self.subTest(name):
                result = self.inspect(name)
                self.assertEqual(result.returncode, 0, result.stderr)
                values, policy, rest = split_inspection(result.stdout.decode())
                if env is not None:
                    self.assertEqual(values[0][0], env)
                self.assertEqual(list(values[1][0]), networks)
                if mounts is not None:
                    self.assertEqual(values[2][0], mounts)
                self.assertEqual(values[3][1], ports)
                self.assertEqual(policy, restart)
                self.assertEqual(split_later_pieces(rest), later)

    def test_client_json_escapes(self):
        # The client's json function leaves <, > and & alone and writes
        # non-ASCII as UTF-8; only quotes, backslashes and control characters
        # are escaped.
        env = split_inspection(self.inspect("shop-web-1").stdout.decode())[0][0][1]
        self.assertIn('"MOTD=say \\"hi\\" <b>&amp;</b>"', env)
        self.assertIn('"GREETING=Grüße, 世界"', env)
        self.assertNotIn("\\u003c", env)
        env = split_inspection(self.inspect("shop-worker-1").stdout.decode())[0][0][1]
        self.assertIn('"CERT=-----BEGIN CERTIFICATE-----\\nMIIBszCCAVmgAwIBAgIU\\n-----END CERTIFICATE-----"', env)
        self.assertIn('"SEPARATOR=a\\tb"', env)

    def test_empty_values_print_as_null_or_empty(self):
        result = self.inspect("blog-whoami-1")
        values, policy, rest = split_inspection(result.stdout.decode())
        self.assertEqual([raw for _, raw in values[0:1] + values[2:]], ["null", "[]", "{}"])
        self.assertEqual(policy, "no")
        # A real engine leaves an empty Tmpfs out; the client prints null.
        self.assertEqual(rest, '0 null "blog_default" "traefik/whoami:v1.10"\n')

    def test_lookup_by_id_prefix_or_name(self):
        for ref in (WEB_ID, WEB_ID[:12], "5e1f", "shop-web-1", "/shop-web-1"):
            with self.subTest(ref):
                result = self.inspect(ref, template="{{.Id}} {{.Name}}")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode(), WEB_ID + " /shop-web-1\n")

    def test_lookup_failures(self):
        # (reference, client's message). The client ends with status 1 and,
        # having found nothing to print, writes one empty line.
        cases = [
            ("5e1", "Error response from daemon: multiple IDs found with provided prefix: 5e1\n"),
            ("nosuch", "Error: No such object: nosuch\n"),
            ("shop-web", "Error: No such object: shop-web\n"),  # names never match by prefix
        ]
        for ref, message in cases:
            with self.subTest(ref):
                result = self.inspect(ref)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"\n")
                self.assertEqual(result.stderr.decode(), message)

    def test_the_engines_raw_id_field_breaks_the_longer_template(self):
        # .Id exists only in the engine's JSON: the client then runs the whole
        # template against that JSON, where the left-out Tmpfs stops it.
        result = self.inspect(CACHE_ID[:12], template="{{.Id}} " + harness.INSPECTION_TEMPLATE)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b'map has no entry for key "Tmpfs"', result.stderr)
        result = self.inspect(CACHE_ID[:12], template=harness.BATCHED_INSPECTION_TEMPLATE)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.decode().startswith(CACHE_ID + " "))

    def test_batched_inspection_skips_missing_ids_and_fails(self):
        result = self.inspect(WEB_ID[:12], "0000deadbeef", CACHE_ID[:12],
                              template=harness.BATCHED_INSPECTION_TEMPLATE)
        self.assertEqual(result.returncode, 1)
        lines = result.stdout.decode().splitlines()
        self.assertEqual([line.split(" ", 1)[0] for line in lines], [WEB_ID, CACHE_ID])
        self.assertEqual(result.stderr.decode(), "Error: No such object: 0000deadbeef\n")


class VanishedContainerTest(ClientTestCase):
    vanish = ("shop-worker-1",)

    def test_listed_but_not_inspectable(self):
        listing = self.docker("ps", "--format", "{{.ID}} {{.Names}}").stdout.decode()
        self.assertIn(WORKER_ID12 + " shop-worker-1\n", listing)
        result = self.docker("inspect", "--format", harness.INSPECTION_TEMPLATE, WORKER_ID12)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"\n")
        self.assertEqual(result.stderr.decode(), "Error: No such object: %s\n" % WORKER_ID12)
        others = self.docker("inspect", "--format", "{{.Name}}", "shop-web-1")
        self.assertEqual(others.stdout, b"/shop-web-1\n")


class ProtocolTest(ClientTestCase):
    def request(self, method, path):
        connection = http.client.HTTPConnection("127.0.0.1", self.engine.port, timeout=10)
        try:
            connection.request(method, path)
            response = connection.getresponse()
            return response, response.read()
        finally:
            connection.close()

    def test_ping_headers(self):
        for method in ("HEAD", "GET"):
            with self.subTest(method):
                response, body = self.request(method, "/_ping")
                self.assertEqual(response.status, 200)
                self.assertEqual(body, b"" if method == "HEAD" else b"OK")
                self.assertEqual(response.getheader("Api-Version"), "1.50")
                self.assertEqual(response.getheader("Docker-Experimental"), "false")
                self.assertEqual(response.getheader("Ostype"), "linux")
                self.assertEqual(response.getheader("Server"), "Docker/28.2.2 (linux)")

    def test_errors_are_docker_shaped(self):
        # (path, status, message)
        cases = [
            ("/v1.50/containers/nosuch/json", 404, "No such container: nosuch"),
            ("/v1.50/images/nosuch/json", 404, "No such image: nosuch"),
            ("/v1.50/containers/5e1/json", 400, "multiple IDs found with provided prefix: 5e1"),
            ("/v1.99/containers/json", 400, "client version 1.99 is too new. Maximum supported API version is 1.50"),
            ("/v1.50/nodes", 404, "page not found"),
        ]
        for path, status, message in cases:
            with self.subTest(path):
                response, body = self.request("GET", path)
                self.assertEqual(response.status, status)
                self.assertEqual(response.getheader("Content-Type"), "application/json")
                self.assertEqual(json.loads(body), {"message": message})

    def test_unversioned_paths_and_keep_alive(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.engine.port, timeout=10)
        try:
            for path in ("/containers/json", "/v1.41/containers/json", "/v1.50/containers/shop-db-1/json"):
                connection.request("GET", path)
                response = connection.getresponse()
                self.assertEqual(response.status, 200, path)
                json.loads(response.read())
        finally:
            connection.close()

    def test_version_negotiation(self):
        version = self.docker("version", "--format", "{{.Server.Version}} {{.Server.APIVersion}}")
        self.assertEqual(version.stdout, b"28.2.2 1.50\n")
        older = self.docker("ps", "--format", "{{.Names}}", DOCKER_API_VERSION="1.41")
        self.assertEqual(older.returncode, 0, older.stderr)
        self.assertIn(b"shop-web-1\n", older.stdout)
        newer = self.docker("ps", DOCKER_API_VERSION="1.51")
        self.assertEqual(newer.returncode, 1)
        self.assertIn(b"client version 1.51 is too new", newer.stderr)


class RequestReadingTest(ClientTestCase):
    """The server's own reading of HTTP, on raw connections. The docker client
    sends plain GET and HEAD requests; a body left unread, a connection kept
    open or closed by mistake, or a HEAD answer with a body would show up as a
    garbled or missing next answer on the same connection."""

    GET_DB = b"GET /v1.50/containers/shop-db-1/json HTTP/1.1\r\nHost: x\r\n\r\n"
    PROBE = b"GET /_ping HTTP/1.1\r\nHost: x\r\n\r\n"

    def test_requests_on_one_connection(self):
        post = b"POST /v1.50/containers/create HTTP/1.1\r\nHost: x\r\n"
        # (case, bytes sent at once, (status, HEAD?) of each answer, connection still open after them)
        cases = [
            ("content-length body is read", post + b"Content-Length: 13\r\n\r\n{\"Image\":\"x\"}" + self.GET_DB,
             [(404, False), (200, False)], True),
            ("header names in any case", post + b"content-LENGTH: 3\r\n\r\nabc" + self.GET_DB,
             [(404, False), (200, False)], True),
            ("chunked body is read", post + b"Transfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n3\r\nabc\r\n0\r\n"
             b"Trailer: 1\r\n\r\n" + self.GET_DB, [(404, False), (200, False)], True),
            ("expect 100-continue", post + b"Expect: 100-continue\r\nContent-Length: 2\r\n\r\n{}" + self.GET_DB,
             [(100, False), (404, False), (200, False)], True),
            ("pipelined", self.PROBE + b"GET /v1.50/version HTTP/1.1\r\n\r\n" + self.GET_DB,
             [(200, False), (200, False), (200, False)], True),
            ("HEAD answers carry no body", b"HEAD /v1.50/containers/json HTTP/1.1\r\n\r\n"
             b"HEAD /_ping HTTP/1.1\r\n\r\n" + self.GET_DB, [(404, True), (200, True), (200, False)], True),
            ("blank lines before a request", b"\r\n\r\n" + self.GET_DB, [(200, False)], True),
            ("connection: close", b"GET /_ping HTTP/1.1\r\nConnection: close\r\n\r\n", [(200, False)], False),
            ("HTTP/1.0 closes", b"GET /_ping HTTP/1.0\r\n\r\n", [(200, False)], False),
            ("HTTP/1.0 keep-alive", b"GET /_ping HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", [(200, False)], True),
            ("malformed request line", b"NONSENSE\r\n\r\n", [(400, False)], False),
            ("bad content-length", post + b"Content-Length: x\r\n\r\n", [(400, False)], False),
            ("unsupported HTTP version", b"GET /_ping HTTP/2.0\r\n\r\n", [(400, False)], False),
            ("too many header lines", b"GET /_ping HTTP/1.1\r\n" + b"X-A: 1\r\n" * 101 + b"\r\n",
             [(431, False)], False),
            ("as many header lines as allowed", b"GET /_ping HTTP/1.1\r\n" + b"X-A: 1\r\n" * 100 + b"\r\n",
             [(200, False)], True),
        ]
        for label, data, expected, stays_open in cases:
            with self.subTest(label):
                with socket.create_connection(("127.0.0.1", self.engine.port), timeout=10) as s:
                    stream = s.makefile("rb")
                    s.sendall(data)
                    answers = [read_response(stream, head) for _, head in expected]
                    self.assertNotIn(None, answers)
                    self.assertEqual([a[0] for a in answers], [status for status, _ in expected])
                    for (status, head), (_, headers, body) in zip(expected, answers):
                        if status == 100:
                            continue
                        self.assertEqual(headers["api-version"], "1.50")
                        if head:
                            self.assertEqual(body, b"")
                            self.assertGreater(int(headers["content-length"]), 0)
                        elif status == 200 and headers["content-type"] == "application/json":
                            json.loads(body)
                        elif status != 200:
                            self.assertIn("message", json.loads(body))
                    if answers[-1][0] == 200 and not expected[-1][1] and data.endswith(self.GET_DB):
                        self.assertEqual(json.loads(answers[-1][2])["Name"], "/shop-db-1")
                    # A further request: answered when the connection is
                    # kept, end of stream (or a reset) when it was closed.
                    try:
                        s.sendall(self.PROBE)
                        probe = read_response(stream)
                    except ConnectionError:
                        probe = None
                    if stays_open:
                        self.assertIsNotNone(probe)
                        self.assertEqual(probe[2], b"OK")
                    else:
                        self.assertIsNone(probe)


class LookupOrderTest(unittest.TestCase):
    """Which container a reference finds: full ID before name before ID
    prefix, the first of two containers sharing a name, vanished containers
    whichever way they are named."""

    A, B, C, D, E = ("a" * 64, "b" * 64, "c" * 64, "d" * 64, "e" * 64)

    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="engine-lookup-")
        containers = [
            {"Id": cls.A, "Name": "/first"},
            {"Id": cls.B, "Name": "/aaaa"},       # a name that is also a prefix of A's ID
            {"Id": cls.C, "Name": "/" + cls.B},   # a name that is B's full ID
            {"Id": cls.D, "Name": "/twin"},
            {"Id": cls.E, "Name": "/twin"},
        ]
        (pathlib.Path(cls._tmp.name) / "c.json").write_text(json.dumps(containers))
        cls.engine = harness.FakeEngine(cls._tmp.name, vanish=("cccccccccccc",)).start()

    @classmethod
    def tearDownClass(cls):
        cls.engine.stop()
        cls._tmp.cleanup()

    def test_lookup_order(self):
        # (reference, status, the Id found or the error message)
        cases = [
            (self.A, 200, self.A),
            ("aaaa", 200, self.B),                 # name before ID prefix
            ("aaaaa", 200, self.A),
            (self.B, 200, self.B),                 # full ID before name
            ("bbbb", 200, self.B),
            ("twin", 200, self.D),                 # the first container of a name
            ("%2Ftwin", 200, self.D),
            ("%2Ffirst", 200, self.A),
            (self.C, 404, "No such container: " + self.C),  # vanished by ID prefix
            ("c", 404, "No such container: c"),
            ("%2F" + self.B, 404, "No such container: /" + self.B),  # C by its name: vanished
            ("0", 404, "No such container: 0"),    # before every ID
            ("f", 404, "No such container: f"),    # after every ID
            ("A", 404, "No such container: A"),    # IDs are lower case
            (self.A + "a", 404, "No such container: " + self.A + "a"),
            ("first1", 404, "No such container: first1"),
        ]
        connection = http.client.HTTPConnection("127.0.0.1", self.engine.port, timeout=10)
        try:
            for ref, status, expected in cases:
                with self.subTest(ref):
                    connection.request("GET", "/v1.50/containers/%s/json" % ref)
                    response = connection.getresponse()
                    document = json.loads(response.read())
                    self.assertEqual(response.status, status)
                    self.assertEqual(document["Id"] if status == 200 else document["message"], expected)
        finally:
            connection.close()

    def test_listing_after_a_lookup_is_unchanged(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.engine.port, timeout=10)
        try:
            # No State: nothing runs, so only `all` lists them, in fixture
            # order (equal creation times), the vanished one included.
            for query, ids in (("", []), ("?all=1", [self.A, self.B, self.C, self.D, self.E]),
                               ("?all=1&limit=2", [self.A, self.B])):
                with self.subTest(query):
                    connection.request("GET", "/v1.50/containers/json" + query)
                    response = connection.getresponse()
                    self.assertEqual(response.status, 200)
                    listed = json.loads(response.read())
                    self.assertEqual([c["Id"] for c in listed], ids)
                    for c in listed:
                        self.assertEqual((c["State"], c["Status"]), ("exited", "Created"))
        finally:
            connection.close()


class LifecycleTest(unittest.TestCase):
    def run_engine(self, *args):
        tmp = tempfile.TemporaryDirectory(prefix="engine-life-")
        self.addCleanup(tmp.cleanup)
        port_file = pathlib.Path(tmp.name) / "port"
        process = subprocess.Popen([sys.executable, str(harness.FAKE_ENGINE), "--port-file", str(port_file), *args],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process, port_file

    def wait_for(self, path, process):
        deadline = time.monotonic() + 15
        while not path.exists() and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        return path.exists()

    def test_sigterm_stops_the_server(self):
        process, port_file = self.run_engine("--fixtures", str(WORLD))
        self.assertTrue(self.wait_for(port_file, process))
        port = int(port_file.read_text())
        self.assertEqual(process.stdout.readline(), b"%d\n" % port)
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=10), 0)
        process.stdout.close()
        process.stderr.close()

    def test_lifetime_ends_a_forgotten_server(self):
        process, port_file = self.run_engine("--fixtures", str(WORLD), "--lifetime", "0.5")
        self.assertEqual(process.wait(timeout=20), 0)
        self.assertTrue(port_file.exists())
        process.stdout.close()
        process.stderr.close()

    def test_bad_fixtures_are_refused(self):
        tmp = tempfile.TemporaryDirectory(prefix="engine-bad-")
        self.addCleanup(tmp.cleanup)
        bad = pathlib.Path(tmp.name)
        cases = [
            ("short id", [{"Id": "abc", "Name": "/x"}], "Id must be 64"),
            ("name without slash", [{"Id": "a" * 64, "Name": "x"}], "Name must start with '/'"),
            ("duplicate", [{"Id": "a" * 64, "Name": "/x"}, {"Id": "a" * 64, "Name": "/y"}], "duplicate"),
        ]
        for label, content, message in cases:
            with self.subTest(label):
                (bad / "c.json").write_text(json.dumps(content))
                process, _ = self.run_engine("--fixtures", str(bad))
                out, err = process.communicate(timeout=20)
                self.assertNotEqual(process.returncode, 0)
                self.assertIn(message, err.decode())


if __name__ == "__main__":
    DOCKER = harness.find_tool("docker")
    harness.main()
