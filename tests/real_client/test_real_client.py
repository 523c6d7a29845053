#!/usr/bin/python3
"""stackshot end to end, through the real docker client, against the fake
engine of tests/engine serving the fixture set tests/engine/fixtures/world.

    test_real_client.py --stackshot PATH [unittest arguments]

Each written compose file is checked three ways: byte for byte against the
text below, read back with PyYAML against what the fixture files hold, and
loaded by docker-compose (`config` needs no engine), which must accept it and
see the same image (digest included), environment, ports, volumes, tmpfs,
restart policies (retry counts included), networks with their aliases, and
network modes.
"""

import json
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "engine"))
import harness  # noqa: E402

STACKSHOT = None
DOCKER = None
DOCKER_COMPOSE = None
yaml = None

WORLD = harness.FIXTURES / "world"
PREDEFINED_NETWORKS = ("host", "none", "bridge")
LOG_PREFIX = r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d "

# The services of the exported files, one block each, as the writer lays
# them out: keys in natural order, list items at their key's column, quoting
# only where a plain text would read back as something else.
SHOP_SERVICES = {
    # Compose's service names live on as aliases; a container's own name and
    # short ID need none.
    "shop-cache-1": """\
  shop-cache-1:
    environment:
    - REDIS_ARGS=--save 60 1 --appendonly yes
    - REDIS_VERSION=7.2.5
    image: redis:7-alpine
    networks:
      shop_backend:
        aliases:
        - cache
    restart: "no"
    volumes:
    - 9f3c2b7ae6b68b7ea567c19b2a59c35fbd7d926dc94ef66f6c9306d643f8829e:/data
""",
    # `docker ps` prints the image without its digest; Config.Image keeps it.
    # Volumes come by destination.
    "shop-db-1": """\
  shop-db-1:
    environment:
    - POSTGRES_PASSWORD=pa$$$$word
    - POSTGRES_DB=shop
    - PGDATA=/var/lib/postgresql/data/pgdata
    - LANG=en_US.utf8
    - PG_MAJOR=16
    image: postgres:16.3@sha256:ad2c65b6cc3b5d8e5c09f770ca3fbdd660e5b6f6eea7b8221bd79c967964f9c8
    networks:
      shop_backend:
        aliases:
        - db
    restart: unless-stopped
    volumes:
    - /home/dev/My Projects/shop/init.sql:/docker-entrypoint-initdb.d/init.sql:ro
    - shop_pgdata:/var/lib/postgresql/data
""",
    # Shares shop-web-1's network stack; keeps its retry count, its tmpfs
    # options and the rslave propagation of its bind.
    "shop-exporter-1": """\
  shop-exporter-1:
    environment:
    - SCRAPE_URI=http://localhost:8080/stub_status
    - PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    image: nginx/nginx-prometheus-exporter:1.1.0@sha256:304334d686c3e04b9431f0e6a1dc77cad27cfafd65b973169850bde842a8044b
    network_mode: service:shop-web-1
    restart: on-failure:3
    tmpfs:
    - /tmp:rw,noexec,nosuid,size=16m
    volumes:
    - /proc:/host/proc:ro,rslave
""",
    # Networks and ports in the client's order: it prints JSON objects with
    # sorted keys, whatever order the engine sent. The tmpfs at
    # /var/cache/nginx, both a --tmpfs member and a mount, is listed once.
    "shop-web-1": """\
  shop-web-1:
    environment:
    - TZ=Europe/Berlin
    - JAVA_OPTS=-Xmx1g -Xms1g
    - ALLOWED_HOSTS=shop.example.com,www.shop.example.com
    - MOTD=say "hi" <b>&amp;</b>
    - PRICE_FORMAT=$$%.2f
    - GREETING=Grüße, 世界
    - 'HEADER=X-Frame-Options: DENY'
    - 'NOTE=it''s a: test'
    - EMPTY=
    - PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    - NGINX_VERSION=1.25.5
    image: nginx:1.25-alpine
    networks:
      shop_backend:
        aliases:
        - web
      shop_frontend:
        aliases:
        - web
    ports:
    - 8443:443
    - 5353:53/udp
    - 0.0.0.0:8080:80
    - '[::1]:8080:80'
    - 127.0.0.1::9000
    - "9001"
    restart: always
    tmpfs:
    - /var/cache/nginx
    volumes:
    - /srv/shop/nginx.conf:/etc/nginx/conf.d/default.conf:ro
    - /srv/shop/static files:/usr/share/nginx/html:ro
""",
    # bridge is left out beside a project network.
    "shop-worker-1": """\
  shop-worker-1:
    environment:
    - QUEUE=orders
    - BANNER=Welcome to the example shop. Orders placed after 18:00 are shipped on
      the next working day, not before.
    - |-
      CERT=-----BEGIN CERTIFICATE-----
      MIIBszCCAVmgAwIBAgIU
      -----END CERTIFICATE-----
    - "SEPARATOR=a\\tb"
    image: ghcr.io/example/shop-worker:2024.05
    networks:
      shop_backend:
        aliases:
        - worker
    restart: on-failure:5
""",
}

SHOP_NETWORKS = """\
networks:
  shop_backend:
    external: true
  shop_frontend:
    external: true
"""

SHOP_VOLUMES = """\
volumes:
  9f3c2b7ae6b68b7ea567c19b2a59c35fbd7d926dc94ef66f6c9306d643f8829e:
    external: true
  shop_pgdata:
    external: true
"""

# blog-debug-1 shares the network stack of relaxed_turing, which belongs to
# no stack: it is named as a container.
BLOG = """\
networks:
  blog_default:
    external: true
services:
  blog-app-1:
    environment:
    - url=http://localhost:2368
    - database__client=sqlite3
    - NODE_ENV=production
    - GHOST_VERSION=5.85.1
    image: ghost:5.85
    networks:
      blog_default:
        aliases:
        - app
    ports:
    - 127.0.0.1:2368:2368
    restart: always
    volumes:
    - blog_content:/var/lib/ghost/content
  blog-debug-1:
    image: nicolaka/netshoot:v0.13
    network_mode: container:relaxed_turing
    restart: "no"
  blog-metrics-1:
    environment:
    - PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    image: prom/node-exporter:v1.8.1
    network_mode: host
    restart: unless-stopped
    volumes:
    - /:/host:ro
  blog-sftp-1:
    environment:
    - SFTP_USERS=editor:changeme:1001
    image: atmoz/sftp:alpine
    networks:
      blog_default:
        aliases:
        - sftp
    ports:
    - "2222:22"
    volumes:
    - /etc/ssh/keys:/etc/ssh/keys:ro
    - blog_content:/home/editor/content
  blog-whoami-1:
    image: traefik/whoami:v1.10
    networks:
      blog_default:
        aliases:
        - whoami
    restart: "no"
volumes:
  blog_content:
    external: true
"""


def shop_text(without=()):
    services = "".join(block for name, block in SHOP_SERVICES.items() if name not in without)
    return SHOP_NETWORKS + "services:\n" + services + SHOP_VOLUMES


EXPECTED = {"shop": shop_text(), "blog": BLOG}

LISTING = ("Available stacks or Docker Compose projects to export:\n"
           "- blog\n"
           "- monitoring\n"
           "- shop\n")

SWARM_REFUSAL = (
    "Warning: The stack 'monitoring' appears to be a Docker Swarm stack. Export functionality for Swarm "
    "stacks may not provide complete configurations.\n"
    "Skipping export for Docker Swarm stacks. Please use `docker stack` commands directly for managing "
    "Swarm stacks.\n")


def success_line(stack, path):
    return "docker-compose.yml generated successfully for Docker Compose project '%s' in %s\n" % (stack, path)


# --- what the fixtures say a stack holds --------------------------------------

def fixture_containers():
    containers = []
    for path in sorted(WORLD.glob("*.json")):
        containers.extend(json.loads(path.read_text(encoding="utf-8")))
    return [c for c in containers if c["State"]["Running"]]


def stack_key(container):
    labels = container["Config"].get("Labels") or {}
    return labels.get("com.docker.stack.namespace") or labels.get("com.docker.compose.project") or ""


def shared_network_mode(container, stack):
    """network_mode for a container sharing another's network stack, or None."""
    mode = container["HostConfig"].get("NetworkMode", "")
    if not mode.startswith("container:"):
        return None
    joined = next((c for c in fixture_containers() if c["Id"] == mode[len("container:"):]), None)
    if joined is None:
        return mode
    return ("service:" if stack_key(joined) == stack else "container:") + joined["Name"][1:]


def kept_aliases(container, endpoint):
    own = {container["Name"][1:], container["Id"][:12]}
    kept = []
    for alias in (endpoint or {}).get("Aliases") or []:
        if alias not in own and alias not in kept:
            kept.append(alias)
    return kept


def service_facts(container, stack):
    """One container's service as plain values: image, environment,
    network_mode, networks with their aliases, ports as (host ip, host port,
    port, protocol), volumes as (source or name, destination, read-only,
    propagation) by destination, tmpfs entries, restart."""
    endpoints = container["NetworkSettings"].get("Networks") or {}
    networks = sorted(endpoints)
    network_mode = shared_network_mode(container, stack)
    if network_mode:
        networks = []
    elif len(networks) == 1 and networks[0] in PREDEFINED_NETWORKS:
        network_mode, networks = networks[0], []
    networks = [n for n in networks if n not in PREDEFINED_NETWORKS]
    ports = []
    for key in sorted((container["HostConfig"].get("PortBindings") or {}).keys()):
        port, _, proto = key.partition("/")
        for binding in container["HostConfig"]["PortBindings"][key] or []:
            ports.append((binding["HostIp"], binding["HostPort"], port, proto))
    mounts = container.get("Mounts") or []
    volumes = []
    for mount in sorted((m for m in mounts if m["Type"] != "tmpfs"), key=lambda m: m["Destination"].encode()):
        if mount["Type"] in ("bind", "npipe"):
            propagation = mount.get("Propagation", "") if mount["Type"] == "bind" else ""
            volumes.append((mount["Source"], mount["Destination"], not mount["RW"],
                            "" if propagation == "rprivate" else propagation))
        elif mount["Type"] == "volume":
            volumes.append((mount["Name"], mount["Destination"], not mount["RW"], ""))
        else:
            volumes.append(("", mount["Destination"], False, ""))
    tmpfs = []
    for path, options in (container["HostConfig"].get("Tmpfs") or {}).items():
        tmpfs.append(path + ":" + options if options else path)
    for mount in mounts:
        if mount["Type"] == "tmpfs" and mount["Destination"] not in [t.split(":", 1)[0] for t in tmpfs]:
            tmpfs.append(mount["Destination"])
    policy = container["HostConfig"]["RestartPolicy"]
    restart = policy["Name"]
    if restart == "on-failure" and policy.get("MaximumRetryCount", 0) > 0:
        restart += ":%d" % policy["MaximumRetryCount"]
    image = container["Config"]["Image"]
    return {
        "image": image if "@" in image else image.split("@")[0],
        "environment": list(container["Config"].get("Env") or []),
        "network_mode": network_mode,
        "networks": networks,
        "aliases": {n: kept_aliases(container, endpoints[n]) for n in networks},
        "ports": ports,
        "volumes": volumes,
        "volume_names": [m["Name"] for m in mounts if m["Type"] == "volume"],
        "tmpfs": tmpfs,
        "restart": restart,
    }


def stack_facts(stack, without=()):
    return {c["Name"][1:]: service_facts(c, stack) for c in fixture_containers()
            if stack_key(c) == stack and c["Name"][1:] not in without}


def port_text(host_ip, host_port, port, proto):
    host = "[%s]" % host_ip if ":" in host_ip else host_ip
    suffix = "" if proto == "tcp" else "/" + proto
    if not host:
        return (host_port + ":" if host_port else "") + port + suffix
    return "%s:%s:%s%s" % (host, host_port, port, suffix)


def volume_text(source, destination, read_only, propagation):
    if not source:
        return destination
    options = (["ro"] if read_only else []) + ([propagation] if propagation else [])
    return "%s:%s%s" % (source, destination, ":" + ",".join(options) if options else "")


def dollars(text):
    return text.replace("$", "$$")


# --- the test cases -----------------------------------------------------------

class StackshotCase(unittest.TestCase):
    vanish = ()
    log_requests = False

    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="stackshot-e2e-")
        cls.root = pathlib.Path(cls._tmp.name)
        cls.client = harness.ClientEnvironment(DOCKER, cls.root / "client")
        cls.request_log = cls.root / "requests.log" if cls.log_requests else None
        cls.engine = harness.FakeEngine(WORLD, vanish=cls.vanish, request_log=cls.request_log).start()

    @classmethod
    def tearDownClass(cls):
        cls.engine.stop()
        cls._tmp.cleanup()

    def workdir(self):
        path = pathlib.Path(tempfile.mkdtemp(dir=self.root, prefix="run-"))
        return path

    def stackshot(self, *args, cwd=None):
        result = subprocess.run([STACKSHOT, *args], cwd=cwd or self.workdir(), env=self.client.env(self.engine),
                                capture_output=True, timeout=120)
        return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")

    def export(self, stack):
        path = self.workdir() / (stack + ".yml")
        status, out, err = self.stackshot("-s", stack, "-o", str(path))
        self.assertEqual((status, out, err), (0, success_line(stack, path), ""))
        return path


class ListingAndRefusalTest(StackshotCase):
    def test_lists_the_stacks_in_byte_order(self):
        # Unlabelled containers make no stack; the Swarm stack is listed by
        # its namespace although the client prints it in the project's place.
        self.assertEqual(self.stackshot(), (0, LISTING, ""))

    def test_unknown_stack_is_fatal(self):
        for name in ("nope", "relaxed_turing", "Shop", "shop-web-1"):
            with self.subTest(name):
                status, out, err = self.stackshot("-s", name)
                self.assertEqual((status, out), (1, ""))
                self.assertRegex(err, "^%sStack or project '%s' not found\\.\n$" % (LOG_PREFIX, re.escape(name)))

    def test_swarm_stack_is_refused_and_no_file_touched(self):
        work = self.workdir()
        fresh = work / "fresh.yml"
        kept = work / "kept.yml"
        kept.write_bytes(b"old content\n")
        for target in (fresh, kept):
            with self.subTest(target.name):
                self.assertEqual(self.stackshot("-s", "monitoring", "-o", str(target), cwd=work),
                                 (0, SWARM_REFUSAL, ""))
        self.assertFalse(fresh.exists())
        self.assertEqual(kept.read_bytes(), b"old content\n")
        self.assertEqual(sorted(p.name for p in work.iterdir()), ["kept.yml"])


class ExportTest(StackshotCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.files = {}

    def exported(self, stack):
        if stack not in self.files:
            self.files[stack] = self.export(stack)
        return self.files[stack]

    def test_written_text_is_exact(self):
        for stack in EXPECTED:
            with self.subTest(stack):
                self.assertEqual(self.exported(stack).read_bytes().decode("utf-8"), EXPECTED[stack])

    def test_default_output_file_in_current_directory(self):
        work = self.workdir()
        stale = "x" * 5000 + "\n"
        (work / "docker-compose.yml").write_text(stale)  # longer than the new text
        self.assertEqual(self.stackshot("-s", "blog", cwd=work),
                         (0, success_line("blog", "docker-compose.yml"), ""))
        self.assertEqual((work / "docker-compose.yml").read_text(encoding="utf-8"), BLOG)
        self.assertEqual(sorted(p.name for p in work.iterdir()), ["docker-compose.yml"])

    def test_reads_back_as_the_fixtures_say(self):
        for stack in EXPECTED:
            with self.subTest(stack):
                document = yaml.safe_load(self.exported(stack).read_text(encoding="utf-8"))
                self.assertEqual(document, expected_document(stack_facts(stack)))

    def test_docker_compose_accepts_and_agrees(self):
        for stack in EXPECTED:
            with self.subTest(stack):
                check_with_docker_compose(self, self.exported(stack), stack_facts(stack))


def expected_document(facts):
    services, networks, volumes = {}, {}, {}
    for name, f in facts.items():
        service = {"image": dollars(f["image"])}
        if f["environment"]:
            service["environment"] = [dollars(e) for e in f["environment"]]
        if f["network_mode"]:
            service["network_mode"] = f["network_mode"]
        if any(f["aliases"].values()):
            service["networks"] = {n: {"aliases": [dollars(a) for a in f["aliases"][n]]} if f["aliases"][n] else {}
                                   for n in f["networks"]}
        elif f["networks"]:
            service["networks"] = f["networks"]
        if f["tmpfs"]:
            service["tmpfs"] = [dollars(t) for t in f["tmpfs"]]
        if f["ports"]:
            service["ports"] = [dollars(port_text(*p)) for p in f["ports"]]
        if f["restart"]:
            service["restart"] = dollars(f["restart"])
        if f["volumes"]:
            service["volumes"] = [dollars(volume_text(*v)) for v in f["volumes"]]
        services[name] = service
        networks.update({n: {"external": True} for n in f["networks"]})
        volumes.update({v: {"external": True} for v in f["volume_names"]})
    document = {"services": services}
    if networks:
        document["networks"] = networks
    if volumes:
        document["volumes"] = volumes
    return document


def compose_port(entry):
    """(host ip, host port, port, protocol) of one port as `config` prints it:
    either "[IP:][HOSTPORT:]PORT/PROTO" or a mapping."""
    if isinstance(entry, dict):
        return (entry.get("host_ip", ""), str(entry.get("published", "")), str(entry["target"]),
                entry.get("protocol", "tcp"))
    mapping, _, proto = entry.partition("/")
    parts = mapping.rsplit(":", 2)
    parts = [""] * (3 - len(parts)) + parts
    return (parts[0].strip("[]"), parts[1], parts[2], proto or "tcp")


def compose_volume(entry):
    parts = entry.split(":")
    options = parts.pop().split(",") if len(parts) > 2 else []
    source, destination = (parts[0], parts[1]) if len(parts) == 2 else ("", parts[0])
    propagation = next((o for o in options if o not in ("ro", "rw")), "")
    return (source, destination, "ro" in options, propagation)


def check_with_docker_compose(test, path, facts):
    result = subprocess.run([DOCKER_COMPOSE, "-f", str(path), "config"], cwd=path.parent,
                            capture_output=True, timeout=120)
    test.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
    config = yaml.safe_load(result.stdout)
    test.assertEqual(sorted(config["services"]), sorted(facts))
    used_networks, used_volumes = set(), set()
    for name, f in facts.items():
        service = config["services"][name]
        with test.subTest(service=name):
            test.assertEqual(service["image"], f["image"])
            # config prints the environment as a mapping, with "$" escaped again.
            environment = {k: v.replace("$$", "$") for k, v in (service.get("environment") or {}).items()}
            test.assertEqual(environment, dict(e.split("=", 1) for e in f["environment"]))
            test.assertEqual([compose_port(p) for p in service.get("ports", [])], f["ports"])
            test.assertEqual([compose_volume(v) for v in service.get("volumes", [])], f["volumes"])
            test.assertEqual(service.get("restart"), f["restart"] or None)
            test.assertEqual(service.get("network_mode"), f["network_mode"])
            test.assertEqual(sorted(service.get("networks") or {}), sorted(f["networks"]))
            read_networks = service.get("networks") or {}
            if isinstance(read_networks, list):
                read_networks = {n: None for n in read_networks}
            test.assertEqual({n: (e or {}).get("aliases", []) for n, e in read_networks.items()}, f["aliases"])
            test.assertEqual(service.get("tmpfs", []), f["tmpfs"])
        used_networks.update(f["networks"])
        used_volumes.update(f["volume_names"])
    # Declared exactly where used, and all external: compose must neither
    # create nor remove them.
    test.assertEqual(set(config.get("networks") or {}), used_networks)
    test.assertEqual(set(config.get("volumes") or {}), used_volumes)
    for kind in ("networks", "volumes"):
        for name, declaration in (config.get(kind) or {}).items():
            test.assertIs(declaration.get("external"), True, "%s %s" % (kind, name))


class OneBatchTest(StackshotCase):
    """The engine leaves an empty Tmpfs out of its JSON, as a real one does;
    the batched inspection must still work, so an export runs docker twice:
    the listing and one inspection of every container."""
    log_requests = True

    def test_export_runs_docker_twice(self):
        self.export("shop")
        requests = self.request_log.read_text().splitlines()
        # Every docker process first pings the engine.
        self.assertEqual(len([r for r in requests if r.startswith("HEAD /_ping ")]), 2, requests)
        inspections = [r for r in requests if re.match(r"GET /v[\d.]+/containers/[0-9a-f]+/json 200$", r)]
        self.assertEqual(len(inspections), len(fixture_containers()), requests)


class VanishedContainerTest(StackshotCase):
    """shop-worker-1 is listed by `docker ps` but gone when inspected."""
    vanish = ("shop-worker-1",)
    WARNING = "^%sWarning: Error inspecting container 5e1a5887bda4: exit status 1\n$" % LOG_PREFIX

    def test_export_warns_and_writes_the_rest(self):
        path = self.workdir() / "shop.yml"
        status, out, err = self.stackshot("-s", "shop", "-o", str(path))
        self.assertEqual((status, out), (0, success_line("shop", path)))
        self.assertRegex(err, self.WARNING)
        text = path.read_text(encoding="utf-8")
        self.assertEqual(text, shop_text(without=("shop-worker-1",)))
        check_with_docker_compose(self, path, stack_facts("shop", without=("shop-worker-1",)))

    def test_listing_warns_and_lists(self):
        status, out, err = self.stackshot()
        self.assertEqual((status, out), (0, LISTING))
        self.assertRegex(err, self.WARNING)


def parse_arguments():
    global STACKSHOT
    argv = list(sys.argv)
    if "--stackshot" in argv:
        i = argv.index("--stackshot")
        STACKSHOT = argv[i + 1]
        del argv[i:i + 2]
    if not STACKSHOT:
        sys.stderr.write("usage: test_real_client.py --stackshot PATH_TO_BINARY [unittest args]\n")
        sys.exit(2)
    if not pathlib.Path(STACKSHOT).is_file():
        sys.stderr.write("FAIL: %s does not exist; build the stackshot target first\n" % STACKSHOT)
        sys.exit(1)
    STACKSHOT = str(pathlib.Path(STACKSHOT).resolve())
    sys.argv[:] = argv


def import_yaml():
    global yaml
    try:
        import yaml as module
    except ImportError:
        if harness.on_ci():
            sys.stderr.write("FAIL: PyYAML is not installed for %s (CI=true)\n" % sys.executable)
            sys.exit(1)
        sys.stderr.write("SKIP: PyYAML is not installed for %s\n" % sys.executable)
        sys.exit(harness.SKIP_EXIT_STATUS)
    yaml = module


if __name__ == "__main__":
    parse_arguments()
    DOCKER = harness.find_tool("docker")
    DOCKER_COMPOSE = harness.find_tool("docker-compose")
    import_yaml()
    harness.main()
