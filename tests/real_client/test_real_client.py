#!/usr/bin/python3
"""stackshot end to end, through the real docker client, against the fake
engine of tests/engine serving the fixture set tests/engine/fixtures/world.

    test_real_client.py --stackshot PATH [unittest arguments]

Each written compose file is checked four ways: byte for byte against the
text below; read back with PyYAML against what the fixture files hold, the
keys a container's own settings give worked out from its Config, HostConfig
and image by a model of their own below; against the compose file format's
JSON schema (tests/compose_schema/); and loaded by
docker-compose (`config` needs no engine), which must accept it and see the
same image (digest included), environment, ports, volumes, tmpfs, restart
policies (retry counts included), networks with their aliases, network modes
and every other key as written. Debian's docker-compose 1.29 predates two
keys (a health check's start_interval, a dependency's restart); it is given
the file without them.
"""

import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "engine"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "compose_schema"))
import compose_schema  # noqa: E402
import harness  # noqa: E402

STACKSHOT = None
DOCKER = None
DOCKER_COMPOSE = None
yaml = None
jsonschema = None

WORLD = harness.FIXTURES / "world"
REDIS_IMAGE = "sha256:e98d094766061949d98c8d78976d39dc28a5ede9225f44694cb4f3eb08f57347"
# The keys of a service that are not of its Config and HostConfig as a whole.
BASIC_KEYS = {"image", "environment", "network_mode", "networks", "ports", "restart", "volumes", "tmpfs"}
# The keys whose values a container may have from its image.
IMAGE_KEYS = ("entrypoint", "command", "user", "working_dir", "stop_signal", "healthcheck", "labels", "expose")
PREDEFINED_NETWORKS = ("host", "none", "bridge")
LOG_PREFIX = r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d "

# The services of the exported files, one block each, as the writer lays
# them out: keys in natural order, list items at their key's column, quoting
# only where a plain text would read back as something else. Every service
# keeps its container's name; of its Config only what differs from its
# image's comes back, of its HostConfig only what differs from the engine's
# own choices.
SHOP_SERVICES = {
    # Compose's service names live on as aliases; a container's own name and
    # short ID need none. Everything else this container has came with its
    # image (entry point, command, working directory, exposed port, the
    # anonymous volume of the image's VOLUME) or is the engine's default.
    "shop-cache-1": """\
  shop-cache-1:
    container_name: shop-cache-1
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
    # Volumes come by destination. Its own command beside the image's entry
    # point, a health check, a stop timeout, a shareable IPC namespace and
    # the limits; its stop signal and exposed port are the image's. Swap -1
    # (unlimited) is not the engine's twice the memory.
    "shop-db-1": """\
  shop-db-1:
    command:
    - postgres
    - -c
    - max_connections=200
    container_name: shop-db-1
    cpu_shares: 512
    cpus: 1.5
    environment:
    - POSTGRES_PASSWORD=pa$$$$word
    - POSTGRES_DB=shop
    - PGDATA=/var/lib/postgresql/data/pgdata
    - LANG=en_US.utf8
    - PG_MAJOR=16
    healthcheck:
      interval: 10s
      retries: 5
      start_period: 30s
      test:
      - CMD-SHELL
      - pg_isready -U postgres -d shop
      timeout: 5s
    image: postgres:16.3@sha256:ad2c65b6cc3b5d8e5c09f770ca3fbdd660e5b6f6eea7b8221bd79c967964f9c8
    ipc: shareable
    mem_limit: 2147483648
    mem_reservation: 1073741824
    memswap_limit: -1
    networks:
      shop_backend:
        aliases:
        - db
    oom_score_adj: -500
    pids_limit: 200
    restart: unless-stopped
    shm_size: 268435456
    stop_grace_period: 2m
    ulimits:
      memlock: -1
      nofile:
        hard: 40000
        soft: 20000
    volumes:
    - /home/dev/My Projects/shop/init.sql:/docker-entrypoint-initdb.d/init.sql:ro
    - shop_pgdata:/var/lib/postgresql/data
""",
    # The database's IPC and PID namespaces, by the service that holds them;
    # the same image as the database's, and only its command of its own.
    "shop-dbtools-1": """\
  shop-dbtools-1:
    command:
    - sleep
    - infinity
    container_name: shop-dbtools-1
    depends_on:
      shop-db-1:
        condition: service_started
    environment:
    - PGHOST=db
    - PGUSER=postgres
    - LANG=en_US.utf8
    - PG_MAJOR=16
    - PGDATA=/var/lib/postgresql/data
    image: postgres:16.3@sha256:ad2c65b6cc3b5d8e5c09f770ca3fbdd660e5b6f6eea7b8221bd79c967964f9c8
    ipc: service:shop-db-1
    networks:
      shop_backend:
        aliases:
        - dbtools
    pid: service:shop-db-1
    restart: "no"
    volumes:
    - d3733f55afb46eca40b76acf0ccae4eb960ca5f3ad4204488836843c88e8931a:/var/lib/postgresql/data
""",
    # Shares shop-web-1's network stack; keeps its retry count, its tmpfs
    # options and the rslave propagation of its bind. The host name the
    # engine copied from shop-web-1 stays out, as do the image's user,
    # labels, stop signal and exposed port.
    "shop-exporter-1": """\
  shop-exporter-1:
    command:
    - --nginx.scrape-uri=http://localhost:8080/stub_status
    container_name: shop-exporter-1
    depends_on:
      shop-web-1:
        condition: service_started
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
    # Log rotation; every exposed port is published.
    "shop-web-1": """\
  shop-web-1:
    container_name: shop-web-1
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
    logging:
      driver: json-file
      options:
        max-file: "3"
        max-size: 10m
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
    # bridge is left out beside a project network. Its own entry point (so
    # its command too), user, stop signal and timeout; of its labels the one
    # the image lacks and the one it overrides; compose's dependencies, each
    # service by its container.
    "shop-worker-1": """\
  shop-worker-1:
    command:
    - --concurrency
    - "4"
    container_name: shop-worker-1
    depends_on:
      shop-cache-1:
        condition: service_started
        restart: true
      shop-db-1:
        condition: service_healthy
    entrypoint:
    - /usr/local/bin/worker
    - run
    environment:
    - QUEUE=orders
    - BANNER=Welcome to the example shop. Orders placed after 18:00 are shipped on
      the next working day, not before.
    - |-
      CERT=-----BEGIN CERTIFICATE-----
      MIIBszCCAVmgAwIBAgIU
      -----END CERTIFICATE-----
    - "SEPARATOR=a\\tb"
    extra_hosts:
    - host.docker.internal:host-gateway
    image: ghcr.io/example/shop-worker:2024.05
    labels:
      com.example.team: payments
      com.example.tier: jobs
    networks:
      shop_backend:
        aliases:
        - worker
    restart: on-failure:5
    stop_grace_period: 1m30s
    stop_signal: SIGINT
    user: 1000:1000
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
  d3733f55afb46eca40b76acf0ccae4eb960ca5f3ad4204488836843c88e8931a:
    external: true
  shop_pgdata:
    external: true
"""

# blog-debug-1 shares the network stack of relaxed_turing, which belongs to
# no stack: it is named as a container. The traefik labels come back, the
# basic auth's dollars doubled; the proxy's own exposed port does too, the
# published ones and its image's do not. blog-metrics-1 runs in the host's
# PID namespace, beside which the engine added label=disable itself.
# blog-app-1's memory limit comes back, the swap limit the engine made of it
# (twice as much) does not.
BLOG = """\
networks:
  blog_default:
    external: true
services:
  blog-app-1:
    container_name: blog-app-1
    environment:
    - url=http://localhost:2368
    - database__client=sqlite3
    - NODE_ENV=production
    - GHOST_VERSION=5.85.1
    image: ghost:5.85
    labels:
      traefik.enable: "true"
      traefik.http.routers.blog.entrypoints: websecure
      traefik.http.routers.blog.rule: Host(`blog.example.com`)
      traefik.http.routers.blog.tls.certresolver: le
      traefik.http.services.blog.loadbalancer.server.port: "2368"
    mem_limit: 536870912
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
    cap_add:
    - NET_ADMIN
    - NET_RAW
    command:
    - sleep
    - infinity
    container_name: blog-debug-1
    image: nicolaka/netshoot:v0.13
    network_mode: container:relaxed_turing
    restart: "no"
    stdin_open: true
    tty: true
  blog-metrics-1:
    command:
    - --path.rootfs=/host
    container_name: blog-metrics-1
    environment:
    - PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    image: prom/node-exporter:v1.8.1
    network_mode: host
    pid: host
    restart: unless-stopped
    security_opt:
    - label=disable
    volumes:
    - /:/host:ro
  blog-proxy-1:
    command:
    - --providers.docker=true
    - --providers.docker.exposedbydefault=false
    - --entrypoints.web.address=:80
    - --entrypoints.websecure.address=:443
    - --api.dashboard=true
    container_name: blog-proxy-1
    environment:
    - PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    expose:
    - "8080"
    image: traefik:v3.0
    labels:
      traefik.enable: "true"
      traefik.http.routers.dashboard.middlewares: auth
      traefik.http.routers.dashboard.rule: Host(`traefik.example.com`)
      traefik.http.routers.dashboard.service: api@internal
    networks:
      blog_default:
        aliases:
        - proxy
    ports:
    - 443:443
    - 80:80
    restart: unless-stopped
    volumes:
    - /var/run/docker.sock:/var/run/docker.sock:ro
  blog-sftp-1:
    container_name: blog-sftp-1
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
    container_name: blog-whoami-1
    image: traefik/whoami:v1.10
    labels:
      traefik.enable: "true"
      traefik.http.middlewares.auth.basicauth.users: admin:$$apr1$$H6uskkkW$$IgXLP6ewTrSuBkTrqE8wj/
      traefik.http.routers.whoami.middlewares: auth
      traefik.http.routers.whoami.rule: Host(`whoami.example.com`)
    networks:
      blog_default:
        aliases:
        - whoami
    restart: "no"
volumes:
  blog_content:
    external: true
"""

# The gateway's health check is its image's; its host and domain name, its
# static address and its devices, capabilities and sysctls are its own. The
# client on its network stack keeps neither the names the engine copied in
# nor its image's exposed ports. The API's health check has a start
# interval and a timeout below a second's multiple; its links are compose's
# three for one link, kept as they are.
EDGE = """\
networks:
  edge_vpn:
    external: true
services:
  edge-api-1:
    cap_add:
    - NET_BIND_SERVICE
    cap_drop:
    - ALL
    container_name: edge-api-1
    depends_on:
      edge-gateway-1:
        condition: service_healthy
    environment:
    - EDGE_UPSTREAM_PROXY=http://vpn:8888
    - EDGE_LOG_FORMAT=json
    - SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt
    healthcheck:
      interval: 30s
      retries: 3
      start_interval: 2s
      start_period: 20s
      test:
      - CMD
      - /srv/edge-api
      - healthcheck
      timeout: 1s500ms
    image: ghcr.io/example/edge-api:1.4.2
    init: true
    links:
    - edge-gateway-1:vpn
    - edge-gateway-1:gateway-1
    - edge-gateway-1:edge-gateway-1
    logging:
      driver: local
    networks:
      edge_vpn:
        aliases:
        - api
    ports:
    - 443:8443
    read_only: true
    restart: always
    security_opt:
    - no-new-privileges:true
    tmpfs:
    - /tmp:size=16m
  edge-client-1:
    container_name: edge-client-1
    cpu_period: 100000
    cpu_quota: 50000
    cpuset: 0,1
    depends_on:
      edge-gateway-1:
        condition: service_healthy
        restart: true
    environment:
    - PUID=1000
    - PGID=1000
    - TZ=Europe/Berlin
    - WEBUI_PORT=8080
    - PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    - HOME=/root
    - LANGUAGE=en_US.UTF-8
    - LANG=en_US.UTF-8
    - TERM=xterm
    - XDG_CONFIG_HOME=/config
    image: lscr.io/linuxserver/qbittorrent:4.6.5
    mem_swappiness: 10
    network_mode: service:edge-gateway-1
    restart: unless-stopped
    volumes:
    - edge_config:/config
    - /srv/downloads:/downloads
  edge-gateway-1:
    cap_add:
    - NET_ADMIN
    container_name: edge-gateway-1
    devices:
    - /dev/net/tun:/dev/net/tun
    dns:
    - 1.1.1.1
    - 9.9.9.9
    domainname: edge.internal
    environment:
    - VPN_SERVICE_PROVIDER=custom
    - VPN_TYPE=wireguard
    - WIREGUARD_PRIVATE_KEY=wOEI9rqqbDwnN8/Bpp22sVz48T71vJ4fYmFWujulwUU=
    - WIREGUARD_ADDRESSES=10.64.222.21/32
    - FIREWALL_VPN_INPUT_PORTS=51820
    - PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    - HEALTH_SERVER_ADDRESS=127.0.0.1:9999
    expose:
    - 51820/udp
    hostname: vpn
    image: qmcgaw/gluetun:v3.38.0
    networks:
      edge_vpn:
        aliases:
        - gateway
        ipv4_address: 172.28.0.10
    ports:
    - 127.0.0.1:8080:8080
    restart: unless-stopped
    sysctls:
      net.ipv4.conf.all.src_valid_mark: "1"
volumes:
  edge_config:
    external: true
"""


def shop_text(without=()):
    services = "".join(block for name, block in SHOP_SERVICES.items() if name not in without)
    return SHOP_NETWORKS + "services:\n" + services + SHOP_VOLUMES


EXPECTED = {"shop": shop_text(), "blog": BLOG, "edge": EDGE}

LISTING = ("Available stacks or Docker Compose projects to export:\n"
           "- blog\n"
           "- edge\n"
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

def fixture_items(directory):
    items = []
    for path in sorted(directory.glob("*.json")):
        items.extend(json.loads(path.read_text(encoding="utf-8")))
    return items


def fixture_containers(world=WORLD):
    return [c for c in fixture_items(world) if c["State"]["Running"]]


def fixture_images(world=WORLD):
    return {image["Id"]: image for image in fixture_items(world / "images")}


def stack_key(container):
    labels = container["Config"].get("Labels") or {}
    return labels.get("com.docker.stack.namespace") or labels.get("com.docker.compose.project") or ""


def joined_mode(mode, stack, world):
    """A mode naming another container ("container:FULLID") as the file
    writes it, or None for any other mode."""
    if not (mode or "").startswith("container:"):
        return None
    joined = next((c for c in fixture_containers(world) if c["Id"] == mode[len("container:"):]), None)
    if joined is None:
        return mode
    return ("service:" if stack_key(joined) == stack else "container:") + joined["Name"][1:]


def shared_network_mode(container, stack, world=WORLD):
    """network_mode for a container sharing another's network stack, or None."""
    return joined_mode(container["HostConfig"].get("NetworkMode", ""), stack, world)


def kept_aliases(container, endpoint):
    own = {container["Name"][1:], container["Id"][:12]}
    kept = []
    for alias in (endpoint or {}).get("Aliases") or []:
        if alias not in own and alias not in kept:
            kept.append(alias)
    return kept


def service_facts(container, stack, world=WORLD):
    """One container's service as plain values: image, environment,
    network_mode, networks with their aliases, ports as (host ip, host port,
    port, protocol), volumes as (source or name, destination, read-only,
    propagation) by destination, tmpfs entries, restart."""
    endpoints = container["NetworkSettings"].get("Networks") or {}
    networks = sorted(endpoints)
    network_mode = shared_network_mode(container, stack, world)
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
        "addresses": {n: static_addresses(endpoints[n]) for n in networks},
        "ports": ports,
        "volumes": volumes,
        "volume_names": [m["Name"] for m in mounts if m["Type"] == "volume"],
        "tmpfs": tmpfs,
        "restart": restart,
    }


def image_defaults(containers, world=WORLD, vanished=()):
    """The image Config of each container's image, by image ID, as the one
    image run of an export gives them: one run asks for all the stack's
    images, so one it cannot find fails the run, and then none is known."""
    images = {i: image for i, image in fixture_images(world).items() if i not in vanished}
    wanted = {c["Image"] for c in containers}
    if not wanted <= images.keys():
        return {}
    return {i: images[i].get("Config") or {} for i in wanted}


def stack_facts(stack, without=(), world=WORLD, vanished_images=()):
    """Each service's facts: the plain ones of service_facts and, under
    "own", the keys the container's own settings give."""
    containers = [c for c in fixture_containers(world) if stack_key(c) == stack and c["Name"][1:] not in without]
    defaults = image_defaults(containers, world, vanished_images)
    facts = {}
    for c in containers:
        facts[c["Name"][1:]] = dict(service_facts(c, stack, world),
                                    own=own_settings(c, containers, defaults.get(c["Image"]), stack, world))
    return facts


# --- the whole container: what its user set beyond its image and the engine ---
# Each family below says which keys a container's Config and HostConfig give,
# from the fixtures alone. A value equal to the image's came with the image;
# a missing, null or empty value is the same as any other empty one.

NANOSECONDS_OF = (("h", 3600 * 10**9), ("m", 60 * 10**9), ("s", 10**9), ("ms", 10**6), ("us", 10**3), ("ns", 1))
COMPOSE_LABEL_PREFIX = "com.docker.compose."
ENGINE_SHM_SIZE = 64 * 1024 * 1024


def blank(value):
    return value in (None, "", [], {})


def same(a, b):
    return (None if blank(a) else a) == (None if blank(b) else b)


def duration_text(nanoseconds):
    """A duration as compose writes one: 1m30s, 1s500ms."""
    parts = []
    for unit, size in NANOSECONDS_OF:
        count, nanoseconds = divmod(nanoseconds, size)
        if count:
            parts.append("%d%s" % (count, unit))
    return "".join(parts) or "0s"


def nanoseconds(text):
    """The nanoseconds of a compose duration such as 1m30s or 1500ms."""
    total = 0
    for count, unit in re.findall(r"(\d+)(h|ms|us|ns|m|s)", text):
        total += int(count) * dict(NANOSECONDS_OF)[unit]
    return total


def set_members(mapping):
    """The members of a JSON object that are set: no null, empty or 0 ones."""
    return {k: v for k, v in (mapping or {}).items() if not blank(v) and v != 0}


def texts(values):
    return [dollars(v) for v in values]


def config_keys(container, image, stack_containers):
    """Keys from Config: what differs from the image, and what compose's
    labels say of the service's dependencies."""
    config = container["Config"]
    image = image or {}
    joins_network = (container["HostConfig"].get("NetworkMode") or "").startswith("container:")
    keys = {"container_name": dollars(container["Name"][1:])}
    own_entrypoint = not same(config.get("Entrypoint"), image.get("Entrypoint"))
    if own_entrypoint:
        keys["entrypoint"] = texts(config.get("Entrypoint") or [])
    if config.get("Cmd") and (own_entrypoint or not same(config.get("Cmd"), image.get("Cmd"))):
        keys["command"] = texts(config["Cmd"])
    for key, member in (("user", "User"), ("working_dir", "WorkingDir"), ("stop_signal", "StopSignal")):
        if config.get(member) and not same(config.get(member), image.get(member)):
            keys[key] = dollars(config[member])
    if config.get("StopTimeout") is not None and config["StopTimeout"] >= 0:
        keys["stop_grace_period"] = duration_text(config["StopTimeout"] * 10**9)
    health = set_members(config.get("Healthcheck"))
    if not same(health, set_members(image.get("Healthcheck"))):
        if health.get("Test") == ["NONE"]:
            keys["healthcheck"] = {"disable": True}
        else:
            # Timings without a test keep none: compose refuses an empty one.
            check = {"test": texts(health["Test"])} if health.get("Test") else {}
            for key, member in (("interval", "Interval"), ("timeout", "Timeout"),
                                ("start_period", "StartPeriod"), ("start_interval", "StartInterval")):
                if health.get(member):
                    check[key] = duration_text(health[member])
            if health.get("Retries"):
                check["retries"] = health["Retries"]
            keys["healthcheck"] = check
    image_labels = image.get("Labels") or {}
    labels = {k: dollars(v) for k, v in (config.get("Labels") or {}).items()
              if not k.startswith(COMPOSE_LABEL_PREFIX) and image_labels.get(k) != v}
    if labels:
        keys["labels"] = labels
    mode = container["HostConfig"].get("NetworkMode") or ""
    hostname = config.get("Hostname") or ""
    if (hostname and hostname != container["Id"][:12] and mode != "host" and not joins_network
            and container["HostConfig"].get("UTSMode") != "host"):
        keys["hostname"] = dollars(hostname)
    if config.get("Domainname") and not joins_network:
        keys["domainname"] = dollars(config["Domainname"])
    if config.get("Tty"):
        keys["tty"] = True
    if config.get("OpenStdin"):
        keys["stdin_open"] = True
    published = {k for k, v in (container["HostConfig"].get("PortBindings") or {}).items() if v}
    expose = [p[:-len("/tcp")] if p.endswith("/tcp") else p for p in sorted(config.get("ExposedPorts") or {})
              if p not in (image.get("ExposedPorts") or {}) and p not in published]
    if expose and not joins_network:
        keys["expose"] = texts(expose)
    if config.get("MacAddress"):
        keys["mac_address"] = dollars(config["MacAddress"])
    depends_on = dependencies((config.get("Labels") or {}).get(COMPOSE_LABEL_PREFIX + "depends_on", ""),
                              stack_containers)
    if depends_on:
        keys["depends_on"] = depends_on
    return keys


def dependencies(label, stack_containers):
    """compose's depends_on label, "SERVICE:CONDITION:RESTART,...", with each
    compose service replaced by its containers in the file."""
    result = {}
    for entry in filter(None, label.split(",")):
        service, condition, restart = (entry.split(":") + ["", ""])[:3]
        for c in stack_containers:
            if (c["Config"].get("Labels") or {}).get(COMPOSE_LABEL_PREFIX + "service") == service:
                dependency = {"condition": dollars(condition or "service_started")}
                if restart == "true":
                    dependency["restart"] = True
                result[c["Name"][1:]] = dependency
    return result


def host_keys(container, stack, world):
    """Keys from HostConfig: what differs from the engine's own choices."""
    host = container["HostConfig"]
    keys = {}
    for key, member in (("cap_add", "CapAdd"), ("cap_drop", "CapDrop"), ("dns", "Dns"), ("dns_search", "DnsSearch"),
                        ("dns_opt", "DnsOptions"), ("extra_hosts", "ExtraHosts"), ("security_opt", "SecurityOpt"),
                        ("group_add", "GroupAdd"), ("device_cgroup_rules", "DeviceCgroupRules")):
        if host.get(member):
            keys[key] = texts(host[member])
    for key, member in (("privileged", "Privileged"), ("read_only", "ReadonlyRootfs"), ("init", "Init"),
                        ("oom_kill_disable", "OomKillDisable")):
        if host.get(member):
            keys[key] = True
    devices = []
    for device in host.get("Devices") or []:
        text = device["PathOnHost"] + ":" + device["PathInContainer"]
        if device.get("CgroupPermissions") not in ("", None, "rwm"):
            text += ":" + device["CgroupPermissions"]
        devices.append(dollars(text))
    if devices:
        keys["devices"] = devices
    if host.get("Sysctls"):
        keys["sysctls"] = {k: dollars(v) for k, v in host["Sysctls"].items()}
    if host.get("Ulimits"):
        keys["ulimits"] = {u["Name"]: u["Soft"] if u["Soft"] == u["Hard"] else {"soft": u["Soft"], "hard": u["Hard"]}
                           for u in host["Ulimits"]}
    if host.get("ShmSize") not in (None, 0, ENGINE_SHM_SIZE):
        keys["shm_size"] = host["ShmSize"]
    log = host.get("LogConfig") or {}
    if log.get("Type") not in ("", None, "json-file") or log.get("Config"):
        logging = {"driver": dollars(log["Type"])} if log.get("Type") else {}
        if log.get("Config"):
            logging["options"] = {k: dollars(v) for k, v in log["Config"].items()}
        keys["logging"] = logging
    for key, member in (("pid", "PidMode"), ("ipc", "IpcMode")):
        mode = host.get(member) or ""
        if mode and not (key == "ipc" and mode == "private"):
            keys[key] = joined_mode(mode, stack, world) or dollars(mode)
    for key, member in (("uts", "UTSMode"), ("userns_mode", "UsernsMode"), ("cgroup_parent", "CgroupParent"),
                        ("cpuset", "CpusetCpus")):
        if host.get(member):
            keys[key] = dollars(host[member])
    if host.get("Runtime") not in ("", None, "runc"):
        keys["runtime"] = dollars(host["Runtime"])
    memory, swap = host.get("Memory") or 0, host.get("MemorySwap") or 0
    for key, value in (("mem_limit", memory), ("mem_reservation", host.get("MemoryReservation")),
                       ("cpu_period", host.get("CpuPeriod")), ("cpu_quota", host.get("CpuQuota")),
                       ("oom_score_adj", host.get("OomScoreAdj"))):
        if value:
            keys[key] = value
    if swap and not (memory and swap == 2 * memory):
        keys["memswap_limit"] = swap
    if host.get("MemorySwappiness") is not None and 0 <= host["MemorySwappiness"] <= 100:
        keys["mem_swappiness"] = host["MemorySwappiness"]
    if host.get("NanoCpus"):
        keys["cpus"] = host["NanoCpus"] / 10**9
    if host.get("CpuShares") not in (None, 0, 1024):
        keys["cpu_shares"] = host["CpuShares"]
    if (host.get("PidsLimit") or 0) > 0:
        keys["pids_limit"] = host["PidsLimit"]
    return keys


def static_addresses(endpoint):
    ipam = (endpoint or {}).get("IPAMConfig") or {}
    return {key: dollars(ipam[member]) for key, member in (("ipv4_address", "IPv4Address"),
                                                           ("ipv6_address", "IPv6Address")) if ipam.get(member)}


def link_keys(container, stack_containers):
    """links and external_links from the endpoints' Links, "CONTAINER:ALIAS":
    a link to a container of the file is a link to its service."""
    names = {c["Name"][1:] for c in stack_containers}
    links, external = [], []
    seen = set()
    for network in sorted(container["NetworkSettings"].get("Networks") or {}):
        for link in container["NetworkSettings"]["Networks"][network].get("Links") or []:
            if link not in seen:
                seen.add(link)
                (links if link.split(":", 1)[0] in names else external).append(dollars(link))
    return {key: value for key, value in (("links", links), ("external_links", external)) if value}


def own_settings(container, stack_containers, image, stack, world=WORLD):
    """Every key the container's own settings give, by family."""
    keys = config_keys(container, image, stack_containers)
    keys.update(host_keys(container, stack, world))
    keys.update(link_keys(container, stack_containers))
    return keys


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
    vanish_images = ()
    log_requests = False

    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="stackshot-e2e-")
        cls.root = pathlib.Path(cls._tmp.name)
        cls.world = cls.make_world(cls.root)
        cls.client = harness.ClientEnvironment(DOCKER, cls.root / "client")
        cls.request_log = cls.root / "requests.log" if cls.log_requests else None
        cls.engine = harness.FakeEngine(cls.world, vanish=cls.vanish, vanish_images=cls.vanish_images,
                                        request_log=cls.request_log).start()

    @classmethod
    def make_world(cls, root):
        """The fixture directory the engine serves."""
        return WORLD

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

    def test_meets_the_compose_schema(self):
        for stack in EXPECTED:
            with self.subTest(stack):
                check_schema(self, self.exported(stack))

    def test_containers_keeping_every_default_write_only_their_name(self):
        # Of their Config and HostConfig these containers hold nothing but
        # what their image and the engine chose.
        for stack, name in (("shop", "shop-cache-1"), ("blog", "blog-sftp-1")):
            with self.subTest(name):
                service = yaml.safe_load(self.exported(stack).read_text(encoding="utf-8"))["services"][name]
                self.assertEqual(sorted(set(service) - BASIC_KEYS), ["container_name"])


def expected_document(facts):
    services, networks, volumes = {}, {}, {}
    for name, f in facts.items():
        service = {"image": dollars(f["image"])}
        if f["environment"]:
            service["environment"] = [dollars(e) for e in f["environment"]]
        if f["network_mode"]:
            service["network_mode"] = f["network_mode"]
        if any(f["aliases"].values()) or any(f["addresses"].values()):
            service["networks"] = {n: dict({"aliases": [dollars(a) for a in f["aliases"][n]]} if f["aliases"][n] else {},
                                           **f["addresses"][n])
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
        service.update(f["own"])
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


def check_schema(test, path):
    """The file, read as YAML, meets the compose file format's JSON schema."""
    document = yaml.safe_load(path.read_text(encoding="utf-8"))
    test.assertEqual(compose_schema.ComposeSchema(jsonschema).problems(document), "", path.name)


def without_newer_keys(own):
    """The keys of a service as docker-compose 1.29 can read them: without a
    health check's start_interval and a dependency's restart."""
    own = json.loads(json.dumps(own))
    (own.get("healthcheck") or {}).pop("start_interval", None)
    for dependency in (own.get("depends_on") or {}).values():
        dependency.pop("restart", None)
    return own


def readable_by_compose_1_29(path):
    """The written file, or, when it holds keys docker-compose 1.29 predates,
    a copy without them."""
    document = yaml.safe_load(path.read_text(encoding="utf-8"))
    older = {name: dict(service, **without_newer_keys({k: v for k, v in service.items()
                                                       if k in ("healthcheck", "depends_on")}))
             for name, service in document["services"].items()}
    if older == document["services"]:
        return path
    copy = path.with_name(path.stem + "-compose-1.29.yml")
    copy.write_text(yaml.safe_dump(dict(document, services=older), allow_unicode=True), encoding="utf-8")
    return copy


def static_addresses_read(networks):
    """What each network of a service as `config` prints it keeps beside its
    aliases: its static addresses."""
    if not isinstance(networks, dict):
        return {n: {} for n in networks or []}
    return {n: {k: v for k, v in (e or {}).items() if k != "aliases"} for n, e in networks.items()}


def comparable(key, value):
    """A key's value with docker-compose's rewriting undone: it writes
    durations in its own way (1500ms for 1s500ms)."""
    if key == "healthcheck":
        return {k: nanoseconds(v) if k in ("interval", "timeout", "start_period", "start_interval") else v
                for k, v in value.items()}
    if key == "stop_grace_period":
        return nanoseconds(value)
    return value


def check_with_docker_compose(test, path, facts):
    result = subprocess.run([DOCKER_COMPOSE, "-f", str(readable_by_compose_1_29(path)), "config"], cwd=path.parent,
                            capture_output=True, timeout=120)
    test.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
    config = yaml.safe_load(result.stdout)
    test.assertEqual(sorted(config["services"]), sorted(facts))
    used_networks, used_volumes = set(), set()
    for name, f in facts.items():
        service = config["services"][name]
        with test.subTest(service=name):
            # The keys of the container's own settings come back as written.
            own = without_newer_keys(f["own"])
            test.assertEqual({k: comparable(k, service.get(k)) for k in own},
                             {k: comparable(k, v) for k, v in own.items()})
            test.assertEqual(set(service) - BASIC_KEYS, set(own))
            test.assertEqual(static_addresses_read(service.get("networks")), f["addresses"])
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


def docker_runs(request_log):
    """The engine's requests, one list per docker process: every docker
    process first pings the engine."""
    runs = []
    for request in request_log.read_text().splitlines():
        if request.startswith("HEAD /_ping "):
            runs.append([])
        else:
            runs[-1].append(request)
    return runs


def run_kind(requests):
    """What one docker process asked for: "ps", "inspect" or "image inspect"."""
    kinds = {("ps" if re.match(r"GET /v[\d.]+/containers/json(\?.*)? 200$", r) else
              "inspect" if re.match(r"GET /v[\d.]+/containers/[0-9a-f]+/json \d+$", r) else
              "image inspect" if re.match(r"GET /v[\d.]+/images/sha256:[0-9a-f]{64}/json \d+$", r) else r)
             for r in requests}
    return kinds.pop() if len(kinds) == 1 else sorted(kinds)


class OneBatchTest(StackshotCase):
    """The engine leaves an empty Tmpfs out of its JSON, as a real one does;
    the batched inspection must still work. An export runs docker three
    times: the listing, one inspection of every listed container, and one
    image inspection of the stack's images, each asked once; a listing
    needs no images."""
    log_requests = True

    def setUp(self):
        self.request_log.write_text("")

    def test_export_runs_docker_three_times(self):
        self.export("shop")
        runs = docker_runs(self.request_log)
        self.assertEqual([run_kind(run) for run in runs], ["ps", "inspect", "image inspect"], runs)
        self.assertEqual(len(runs[1]), len(fixture_containers()), runs[1])
        # shop-db-1 and shop-dbtools-1 run the same image: it is asked for once.
        shop = [c for c in fixture_containers() if stack_key(c) == "shop"]
        asked = [re.match(r"GET /v[\d.]+/images/(\S+)/json 200$", r).group(1) for r in runs[2]]
        self.assertEqual(sorted(asked), sorted({c["Image"] for c in shop}))
        self.assertLess(len(asked), len(shop))

    def test_listing_runs_docker_twice_and_asks_for_no_image(self):
        self.assertEqual(self.stackshot(), (0, LISTING, ""))
        runs = docker_runs(self.request_log)
        self.assertEqual([run_kind(run) for run in runs], ["ps", "inspect"], runs)


class ImageRunFailsTest(StackshotCase):
    """The image of shop-cache-1 is not there: `docker image inspect` prints
    the shop's other images and exits with 1, and the whole run counts as
    failed. Then no image's defaults are known, and the file writes every
    value the shop's containers hold, without a word to the user."""
    vanish_images = (REDIS_IMAGE,)
    log_requests = True

    def test_every_set_value_is_written(self):
        path = self.export("shop")  # status 0, the success line, nothing on standard error
        image_run = docker_runs(self.request_log)[-1]
        self.assertEqual(sorted(r.rsplit(" ", 1)[1] for r in image_run), ["200"] * (len(image_run) - 1) + ["404"])
        facts = stack_facts("shop", vanished_images=self.vanish_images)
        self.assertEqual(yaml.safe_load(path.read_text(encoding="utf-8")), expected_document(facts))
        # What the images set is now written as the containers' own.
        cache = yaml.safe_load(path.read_text(encoding="utf-8"))["services"]["shop-cache-1"]
        self.assertEqual({k: cache.get(k) for k in ("entrypoint", "command", "working_dir", "expose")},
                         {"entrypoint": ["docker-entrypoint.sh"], "command": ["redis-server"],
                          "working_dir": "/data", "expose": ["6379"]})
        check_schema(self, path)
        check_with_docker_compose(self, path, facts)

    def test_a_stack_without_that_image_is_unchanged(self):
        self.assertEqual(self.export("blog").read_text(encoding="utf-8"), BLOG)


def image_config_of(container_config):
    """An image Config holding exactly the given container's settings."""
    members = ("User", "ExposedPorts", "Env", "Entrypoint", "Cmd", "Volumes", "WorkingDir", "Labels",
               "StopSignal", "Healthcheck")
    return {m: container_config[m] for m in members if m in container_config}


class ImageDefaultsEqualTest(StackshotCase):
    """Every image of the blog and edge stacks sets exactly what its
    container holds (each of their containers runs an image of its own):
    nothing of the image comparison is written."""
    STACKS = ("blog", "edge")

    @classmethod
    def make_world(cls, root):
        world = root / "world"
        shutil.copytree(WORLD, world)
        configs = {c["Image"]: c["Config"] for c in fixture_containers() if stack_key(c) in cls.STACKS}
        for path in sorted((world / "images").glob("*.json")):
            images = json.loads(path.read_text(encoding="utf-8"))
            for image in images:
                if image["Id"] in configs:
                    image["Config"] = image_config_of(configs[image["Id"]])
            path.write_text(json.dumps(images, indent=4, ensure_ascii=False) + "\n", encoding="utf-8")
        return world

    def test_nothing_of_the_images_is_written(self):
        for stack in self.STACKS:
            with self.subTest(stack):
                path = self.export(stack)
                document = yaml.safe_load(path.read_text(encoding="utf-8"))
                self.assertEqual(document, expected_document(stack_facts(stack, world=self.world)))
                for name, service in document["services"].items():
                    self.assertEqual([k for k in IMAGE_KEYS if k in service], [], name)
                check_schema(self, path)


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
        check_schema(self, path)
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


def import_module(name, package):
    """A required Python module; missing: skipped, or a failure on CI."""
    try:
        return __import__(name)
    except ImportError:
        if harness.on_ci():
            sys.stderr.write("FAIL: %s (%s) is not installed for %s (CI=true)\n" % (name, package, sys.executable))
            sys.exit(1)
        sys.stderr.write("SKIP: %s (%s) is not installed for %s\n" % (name, package, sys.executable))
        sys.exit(harness.SKIP_EXIT_STATUS)


if __name__ == "__main__":
    parse_arguments()
    DOCKER = harness.find_tool("docker")
    DOCKER_COMPOSE = harness.find_tool("docker-compose")
    yaml = import_module("yaml", "python3-yaml")
    jsonschema = import_module("jsonschema", "python3-jsonschema")
    harness.main()
