#!/usr/bin/python3
"""The fake engine, checked through the real docker client: what `docker ps`,
`docker inspect` and `docker image inspect` print against it must be what
they print against a real engine holding the same containers and images. The
expectations below are written out from the fixture files by hand, not read
back from the server; the fixtures themselves are checked to be what an
engine makes of their images."""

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
DB_ID = "ddfbba769c567035851c1f608b2a9510d624d108f2b24a4ac63f9e472187c31a"
CACHE_ID = "1e8aeda012abce74536ad74966da7b937c39fca59e2d2e2ac2549e126b881506"
WORKER_ID12 = "5e1a5887bda4"
GATEWAY_ID = "e260b620ac8cadfbfc2a75c08ecbf8b0946be0e38e9b06b41635b79f9e9b8035"

NGINX_IMAGE = "sha256:af81b1462740230cdfe5301971fdbe1f1e76f2aa260cc058b4f2446a2af2b5ff"
POSTGRES_IMAGE = "sha256:8dbe650c8ec4a7b2399c31ea8ed8bf5963e662d936974357c3bbf94136cf4877"
REDIS_IMAGE = "sha256:e98d094766061949d98c8d78976d39dc28a5ede9225f44694cb4f3eb08f57347"
EXPORTER_IMAGE = "sha256:27dcadc356b98471d9ca254367062554b72d35f416a96797ec57594cd9e84df5"
GLUETUN_IMAGE = "sha256:2ecb275142bb58e4364c927af86e348666da345234eac05372244f0f62b4304a"
MISSING_IMAGE = "sha256:" + "0" * 64
IMAGE_TEMPLATE = "{{.ID}} {{json .Config}}"
PATH_ENV = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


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
    """(retry count, tmpfs, network mode, image reference) and (image ID,
    Config, HostConfig) from the rest of a line."""
    decoder = json.JSONDecoder()
    retries, _, text = rest.partition(" ")
    values, pos = [], 0
    for _ in range(6):
        value, end = decoder.raw_decode(text, pos)
        values.append(value)
        pos = end + 1
    assert text[pos - 1:] == "\n", repr(text[pos - 1:])
    return (retries, *values[:3]), tuple(values[3:])


def fixture_items(directory):
    return [item for path in sorted(directory.glob("*.json"))
            for item in json.loads(path.read_text(encoding="utf-8"))]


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
    vanish_images = ()

    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="engine-test-")
        cls.client = harness.ClientEnvironment(DOCKER, cls._tmp.name)
        cls.engine = harness.FakeEngine(WORLD, vanish=cls.vanish, vanish_images=cls.vanish_images).start()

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
            "1fb815c1210d edge-api-1 ghcr.io/example/edge-api:1.4.2 edge \n"
            "89ff1531f69c edge-client-1 lscr.io/linuxserver/qbittorrent:4.6.5 edge \n"
            "e260b620ac8c edge-gateway-1 qmcgaw/gluetun:v3.38.0 edge \n"
            "e89139c9c9fc buildx_buildkit_builder0 moby/buildkit:buildx-stable-1  \n"
            "5815102b5c95 relaxed_turing redis:7-alpine  \n"
            "887804781e81 shop-exporter-1 nginx/nginx-prometheus-exporter:1.1.0 shop \n"
            "5e1a5887bda4 shop-worker-1 ghcr.io/example/shop-worker:2024.05 shop \n"
            "5e1f70d2aa77 shop-web-1 nginx:1.25-alpine shop \n"
            "4f2c45d1e18a shop-dbtools-1 postgres:16.3 shop \n"
            "1e8aeda012ab shop-cache-1 redis:7-alpine shop \n"
            "ddfbba769c56 shop-db-1 postgres:16.3 shop \n"
            "78407ab88dcf monitoring_agent.q8wq7f2g9qj0x6a2yx1yb3d0c.k1hn5p2w8xz4c7m9v3b6n0l2j "
            "portainer/agent:2.20.3  monitoring\n"
            "247328a78276 monitoring_prometheus.1.r2y3kq9n6dyf5vbbqjg3a1m7h prom/prometheus:v2.53.0  monitoring\n"
            "023b552dc1db blog-debug-1 nicolaka/netshoot:v0.13 blog \n"
            "8aa0010928fd blog-proxy-1 traefik:v3.0 blog \n"
            "0ab7099aa8c9 blog-whoami-1 traefik/whoami:v1.10 blog \n"
            "9bf1a695d317 blog-metrics-1 prom/node-exporter:v1.8.1 blog \n"
            "814a60c6075f blog-sftp-1 atmoz/sftp:alpine blog \n"
            "1f722ecaf315 blog-app-1 ghost:5.85 blog \n"))

    # The second form is podman's; the client's Labels is a text, which
    # `index` cannot look into, so on docker it fails like the first.
    def test_the_label_index_form_is_refused(self):
        result = self.docker("ps", "--format", harness.LABEL_INDEX_LISTING_TEMPLATE)
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn(b"index", result.stderr)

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
        # Exposed and not published: listed without a host side.
        self.assertEqual(ports["edge-gateway-1"], "8000/tcp, 8388/tcp, 8388/udp, 8888/tcp, "
                                                  "127.0.0.1:8080->8080/tcp, 51820/udp")
        # Another container's network stack: no ports of its own.
        self.assertEqual(ports["edge-client-1"], "")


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
                self.assertEqual(split_later_pieces(rest)[0], later)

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
        self.assertEqual(split_later_pieces(rest)[0], ("0", None, "blog_default", "traefik/whoami:v1.10"))

    def test_whole_container_pieces(self):
        # (container, image ID, members of Config, members of HostConfig),
        # as the client prints its own record of them.
        cases = [
            ("shop-db-1", POSTGRES_IMAGE,
             {"Cmd": ["postgres", "-c", "max_connections=200"], "Entrypoint": ["docker-entrypoint.sh"],
              "Healthcheck": {"Test": ["CMD-SHELL", "pg_isready -U postgres -d shop"], "Interval": 10000000000,
                              "Timeout": 5000000000, "StartPeriod": 30000000000, "Retries": 5},
              "StopSignal": "SIGINT", "StopTimeout": 120, "Hostname": "ddfbba769c56"},
             {"IpcMode": "shareable", "ShmSize": 268435456, "Memory": 2147483648, "MemorySwap": -1,
              "MemoryReservation": 1073741824, "NanoCpus": 1500000000, "CpuShares": 512, "PidsLimit": 200,
              "OomScoreAdj": -500, "Ulimits": [{"Name": "nofile", "Hard": 40000, "Soft": 20000},
                                               {"Name": "memlock", "Hard": -1, "Soft": -1}]}),
            ("shop-dbtools-1", POSTGRES_IMAGE, {"Cmd": ["sleep", "infinity"]},
             {"IpcMode": "container:" + DB_ID, "PidMode": "container:" + DB_ID, "ShmSize": 67108864}),
            # The engine copies the joined container's host name.
            ("shop-exporter-1", EXPORTER_IMAGE, {"Hostname": "5e1f70d2aa77", "User": "nobody",
                                                 "ExposedPorts": {"9113/tcp": {}}}, {}),
            ("shop-web-1", NGINX_IMAGE, {"StopSignal": "SIGQUIT"},
             {"LogConfig": {"Type": "json-file", "Config": {"max-file": "3", "max-size": "10m"}}}),
            ("blog-metrics-1", "sha256:927619c529862231affd56240be13c27cf96fdc431b97298ba14548d2139f961",
             {"Hostname": "buildhost", "User": "nobody"}, {"PidMode": "host", "SecurityOpt": ["label=disable"]}),
            ("blog-debug-1", "sha256:9541fcffa10f067c3c5e17ef68ef566a035a2174ebe08b28bf2bdfe09729bb64",
             {"Tty": True, "OpenStdin": True, "AttachStdin": False, "Hostname": "5815102b5c95"},
             {"CapAdd": ["NET_ADMIN", "NET_RAW"]}),
            ("edge-gateway-1", GLUETUN_IMAGE,
             {"Hostname": "vpn", "Domainname": "edge.internal",
              "Healthcheck": {"Test": ["CMD", "/gluetun-entrypoint", "healthcheck"], "Interval": 5000000000,
                              "Timeout": 5000000000, "StartPeriod": 10000000000, "Retries": 3}},
             {"CapAdd": ["NET_ADMIN"], "Dns": ["1.1.1.1", "9.9.9.9"],
              "Sysctls": {"net.ipv4.conf.all.src_valid_mark": "1"},
              "Devices": [{"PathOnHost": "/dev/net/tun", "PathInContainer": "/dev/net/tun",
                           "CgroupPermissions": "rwm"}]}),
            ("edge-client-1", "sha256:2110dfd36262d527d91716dac164598432a9d84025e2d2265298953bd1257b20",
             {"Hostname": "vpn", "Domainname": "edge.internal"},
             {"NetworkMode": "container:" + GATEWAY_ID, "CpuPeriod": 100000, "CpuQuota": 50000,
              "CpusetCpus": "0,1", "MemorySwappiness": 10}),
            ("edge-api-1", "sha256:e0d8c7d3abfb57a3ed11c2681b86224b0b585be082b7062c8d4bb1b88419659a",
             {"User": "10001:10001",
              "Healthcheck": {"Test": ["CMD", "/srv/edge-api", "healthcheck"], "Interval": 30000000000,
                              "Timeout": 1500000000, "StartPeriod": 20000000000, "StartInterval": 2000000000,
                              "Retries": 3}},
             {"ReadonlyRootfs": True, "CapDrop": ["ALL"], "CapAdd": ["NET_BIND_SERVICE"],
              "SecurityOpt": ["no-new-privileges:true"], "Init": True, "Tmpfs": {"/tmp": "size=16m"},
              "LogConfig": {"Type": "local", "Config": {}}}),
        ]
        for name, image_id, config, host in cases:
            with self.subTest(name):
                result = self.inspect(name)
                self.assertEqual(result.returncode, 0, result.stderr)
                _, _, rest = split_inspection(result.stdout.decode())
                got_id, got_config, got_host = split_later_pieces(rest)[1]
                self.assertEqual(got_id, image_id)
                self.assertEqual({k: got_config.get(k) for k in config}, config)
                self.assertEqual({k: got_host.get(k) for k in host}, host)

    def test_the_client_prints_its_own_record_of_config_and_host_config(self):
        # Members the client's types leave out when empty are missing, the
        # others are there with their zero values, whatever the engine sent.
        _, _, rest = split_inspection(self.inspect("shop-cache-1").stdout.decode())
        _, config, host = split_later_pieces(rest)[1]
        for member in ("Healthcheck", "StopSignal", "StopTimeout", "MacAddress", "Shell"):
            self.assertNotIn(member, config)
        self.assertEqual((config["Domainname"], config["Tty"], config["WorkingDir"]), ("", False, "/data"))
        for member in ("Tmpfs", "Sysctls", "Init", "Mounts", "StorageOpt", "Annotations"):
            self.assertNotIn(member, host)
        self.assertEqual((host["Memory"], host["PidsLimit"], host["MemorySwappiness"], host["Runtime"]),
                         (0, None, None, "runc"))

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


class ImageInspectionTest(ClientTestCase):
    def inspect_images(self, *refs, template=IMAGE_TEMPLATE):
        return self.docker("image", "inspect", "--format", template, *refs)

    def test_image_template_prints_the_image_configuration_only(self):
        # The client's type of an image's Config holds the image
        # configuration alone, each member left out when empty: the
        # container-only members the engine still sends (Hostname,
        # AttachStdout, Image, ...) never show.
        result = self.inspect_images(EXPORTER_IMAGE, GLUETUN_IMAGE)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(), (
            EXPORTER_IMAGE + ' {"User":"nobody","ExposedPorts":{"9113/tcp":{}},"Env":["' + PATH_ENV + '"],'
            '"Entrypoint":["/usr/bin/nginx-prometheus-exporter"],'
            '"Labels":{"org.opencontainers.image.title":"nginx-prometheus-exporter",'
            '"org.opencontainers.image.vendor":"NGINX Inc <integrations@nginx.com>",'
            '"org.opencontainers.image.version":"1.1.0"},"StopSignal":"SIGTERM"}\n' +
            GLUETUN_IMAGE + ' {"ExposedPorts":{"8000/tcp":{},"8388/tcp":{},"8388/udp":{},"8888/tcp":{}},'
            '"Env":["' + PATH_ENV + '","VPN_SERVICE_PROVIDER=pia","VPN_TYPE=openvpn",'
            '"HEALTH_SERVER_ADDRESS=127.0.0.1:9999"],"Entrypoint":["/gluetun-entrypoint"],'
            '"Labels":{"org.opencontainers.image.source":"https://github.com/qdm12/gluetun",'
            '"org.opencontainers.image.title":"VPN swiss-knife like client for multiple VPN providers",'
            '"org.opencontainers.image.version":"v3.38.0"},'
            '"Healthcheck":{"Test":["CMD","/gluetun-entrypoint","healthcheck"],"Interval":5000000000,'
            '"Timeout":5000000000,"StartPeriod":10000000000,"Retries":3}}\n'))

    def test_images_are_found_by_id_tag_and_digest(self):
        # (reference, the image's ID)
        cases = [
            (REDIS_IMAGE, REDIS_IMAGE),
            (REDIS_IMAGE[len("sha256:"):], REDIS_IMAGE),
            ("redis:7-alpine", REDIS_IMAGE),
            ("docker.io/library/redis:7-alpine", REDIS_IMAGE),
            ("postgres@sha256:ad2c65b6cc3b5d8e5c09f770ca3fbdd660e5b6f6eea7b8221bd79c967964f9c8", POSTGRES_IMAGE),
            ("ghcr.io/example/shop-worker:2024.05",
             "sha256:e1fa4454535814050662a8bf121a090d7bd704739ccfe51c46b7684083849412"),
        ]
        for ref, image_id in cases:
            with self.subTest(ref):
                result = self.inspect_images(ref, template="{{.ID}} {{index .RepoTags 0}}")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode().split(" ")[0], image_id)

    def test_missing_image_fails_after_printing_the_others(self):
        # (references, standard output, standard error): found ones in
        # argument order, one empty line when none was found, exit status 1.
        cases = [
            ((NGINX_IMAGE, MISSING_IMAGE, REDIS_IMAGE), NGINX_IMAGE + "\n" + REDIS_IMAGE + "\n",
             "Error response from daemon: No such image: %s\n" % MISSING_IMAGE),
            ((MISSING_IMAGE,), "\n", "Error response from daemon: No such image: %s\n" % MISSING_IMAGE),
            # A name alone means its latest tag; short ID prefixes are not looked up.
            (("redis", REDIS_IMAGE[7:19]), "\n", "Error response from daemon: No such image: redis\n"
             "Error response from daemon: No such image: %s\n" % REDIS_IMAGE[7:19]),
        ]
        for refs, out, err in cases:
            with self.subTest(refs):
                result = self.inspect_images(*refs, template="{{.ID}}")
                self.assertEqual((result.returncode, result.stdout.decode(), result.stderr.decode()), (1, out, err))

    def test_every_container_runs_an_image_of_the_fixtures(self):
        images = {image["Id"] for image in fixture_items(WORLD / "images")}
        for container in fixture_items(WORLD):
            with self.subTest(container["Name"]):
                self.assertIn(container["Image"], images)


class ImageRequestsTest(ClientTestCase):
    def setUp(self):
        log = pathlib.Path(self._tmp.name) / "requests.log"
        self.engine = harness.FakeEngine(WORLD, request_log=log).start()
        self.addCleanup(self.engine.stop)
        self.log = log

    def test_one_request_per_image_as_given(self):
        result = self.docker("image", "inspect", "--format", IMAGE_TEMPLATE, NGINX_IMAGE,
                             "ghcr.io/example/shop-worker:2024.05", MISSING_IMAGE)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.log.read_text().splitlines(), [
            "HEAD /_ping 200",
            "GET /v1.50/images/%s/json 200" % NGINX_IMAGE,
            "GET /v1.50/images/ghcr.io/example/shop-worker:2024.05/json 200",
            "GET /v1.50/images/%s/json 404" % MISSING_IMAGE,
        ])


class VanishedImageTest(ClientTestCase):
    vanish_images = ("nginx:1.25-alpine",)

    def test_a_vanished_image_is_missing_by_every_name(self):
        for ref in (NGINX_IMAGE, "nginx:1.25-alpine", NGINX_IMAGE[len("sha256:"):]):
            with self.subTest(ref):
                result = self.docker("image", "inspect", "--format", "{{.ID}}", ref)
                self.assertEqual((result.returncode, result.stdout), (1, b"\n"))
                self.assertEqual(result.stderr.decode(), "Error response from daemon: No such image: %s\n" % ref)
        others = self.docker("image", "inspect", "--format", "{{.ID}}", REDIS_IMAGE)
        self.assertEqual(others.stdout.decode(), REDIS_IMAGE + "\n")
        # The containers of the image are still there.
        self.assertEqual(self.docker("inspect", "--format", "{{.Image}}", "shop-web-1").stdout.decode(),
                         NGINX_IMAGE + "\n")


class FixtureConsistencyTest(unittest.TestCase):
    """Each container fixture is what an engine makes of its image and the
    settings it was created with: what the container did not set comes from
    the image, so the image's environment, labels, exposed ports and volumes
    are all the container's too, a setting of the image is never missing from
    the container, and the process is the entry point and command."""

    def test_containers_agree_with_their_images(self):
        images = {image["Id"]: image for image in fixture_items(WORLD / "images")}
        containers = fixture_items(WORLD)
        by_id = {c["Id"]: c for c in containers}
        for container in containers:
            with self.subTest(container["Name"]):
                config = container["Config"]
                image = images[container["Image"]]["Config"]
                env_names = {e.split("=", 1)[0] for e in config.get("Env") or []}
                self.assertLessEqual({e.split("=", 1)[0] for e in image.get("Env") or []}, env_names)
                self.assertLessEqual((image.get("Labels") or {}).keys(), (config.get("Labels") or {}).keys())
                self.assertLessEqual((image.get("ExposedPorts") or {}).keys(),
                                     (config.get("ExposedPorts") or {}).keys())
                self.assertLessEqual((image.get("Volumes") or {}).keys(), (config.get("Volumes") or {}).keys())
                for member in ("User", "WorkingDir", "Entrypoint", "StopSignal", "Healthcheck"):
                    if image.get(member):
                        self.assertTrue(config.get(member), member)
                if image.get("Cmd") and config.get("Entrypoint") == image.get("Entrypoint"):
                    self.assertTrue(config.get("Cmd"))
                process = (config.get("Entrypoint") or []) + (config.get("Cmd") or [])
                self.assertEqual([container["Path"]] + container["Args"], process)
                compose_image = (config.get("Labels") or {}).get("com.docker.compose.image")
                self.assertIn(compose_image, (None, container["Image"]))
                mode = container["HostConfig"]["NetworkMode"]
                if mode.startswith("container:"):
                    joined = by_id[mode[len("container:"):]]["Config"]
                    self.assertEqual((config["Hostname"], config["Domainname"]),
                                     (joined["Hostname"], joined["Domainname"]))
                    self.assertEqual(container["HostConfig"]["PortBindings"], {})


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
        (bad / "images").mkdir()
        good = [{"Id": "a" * 64, "Name": "/x"}]
        # (case, containers, images, message)
        cases = [
            ("short id", [{"Id": "abc", "Name": "/x"}], [], "Id must be 64"),
            ("name without slash", [{"Id": "a" * 64, "Name": "x"}], [], "Name must start with '/'"),
            ("duplicate", [{"Id": "a" * 64, "Name": "/x"}, {"Id": "a" * 64, "Name": "/y"}], [], "duplicate"),
            ("image id without sha256:", good, [{"Id": "b" * 64}], "image Id must be sha256:"),
            ("duplicate image", good, [{"Id": "sha256:" + "b" * 64}, {"Id": "sha256:" + "b" * 64}],
             "duplicate image Id"),
        ]
        for label, content, images, message in cases:
            with self.subTest(label):
                (bad / "c.json").write_text(json.dumps(content))
                (bad / "images" / "i.json").write_text(json.dumps(images))
                process, _ = self.run_engine("--fixtures", str(bad))
                out, err = process.communicate(timeout=20)
                self.assertNotEqual(process.returncode, 0)
                self.assertIn(message, err.decode())


if __name__ == "__main__":
    DOCKER = harness.find_tool("docker")
    harness.main()
