#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/corpus/TARGET/) from the fake
engine's container and image fixtures, printed as the docker client prints
them, the tool's own templates, a few document trees for the YAML writer and
a few hand-made edge cases. No seed is longer than scripts/fuzz lets its
target take. Run it again after changing a fixture or the input
layout of a target; the seeds are checked in, so the fuzz run needs no Python
for them, and check_seeds.py fails when they differ from what this writes.

Usage: make_seeds.py [FOLDER]   (default: fuzz/corpus)
Files in a target's folder that this does not write are deleted."""
import json
import pathlib
import re
import sys

from fuzz_tree_encoder import Repeat, TreeEncoder

ROOT = pathlib.Path(__file__).resolve().parent.parent
WORLD = ROOT / "tests" / "engine" / "fixtures" / "world"
CORPUS = ROOT / "fuzz" / "corpus"
FUZZ_SCRIPT = ROOT / "scripts" / "fuzz"


def longest_inputs():
    """The longest input scripts/fuzz lets each target take, by corpus name:
    a seed longer than that would be cut short when the run loads it."""
    entries = re.findall(r'^\s*"(\w+)_fuzzer \S+ (\d+)"$', FUZZ_SCRIPT.read_text(encoding="utf-8"), re.MULTILINE)
    return {name: int(length) for name, length in entries}


def template(header, name):
    """A template constant of the tool's source, its pieces joined: the
    seeds pass docker the very arguments the tool does."""
    text = (ROOT / "src" / "docker" / header).read_text(encoding="utf-8")
    found = re.search(r"\b%s =((?:\s*\"[^\"\\\\]*\")+);" % name, text)
    if not found:
        raise SystemExit("no %s in src/docker/%s" % (name, header))
    return "".join(re.findall(r'"([^"]*)"', found.group(1)))


def compact(value):
    # docker's {{json}} prints JSON without blanks, non-ASCII text as UTF-8
    # and <, > and & as they are.
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def sorted_keys(mapping):
    # Go prints a map's keys sorted; a struct's members keep their order.
    return None if mapping is None else {key: mapping[key] for key in sorted(mapping)}


def with_sorted_maps(record, members):
    if record is None:
        return None
    record = dict(record)
    for member in members:
        if isinstance(record.get(member), dict):
            record[member] = sorted_keys(record[member])
    return record


def client_config(container):
    return with_sorted_maps(container["Config"], ["ExposedPorts", "Volumes", "Labels"])


def client_host_config(container):
    host = with_sorted_maps(container["HostConfig"], ["PortBindings", "Sysctls", "Tmpfs", "StorageOpt", "Annotations"])
    if isinstance(host.get("LogConfig"), dict):
        host["LogConfig"] = with_sorted_maps(host["LogConfig"], ["Config"])
    return host


# What the client's {{json .Config}} of an image prints: these members of
# the image's Config, in this order, each left out when empty.
IMAGE_CONFIG_MEMBERS = ["User", "ExposedPorts", "Env", "Entrypoint", "Cmd", "Volumes", "WorkingDir", "Labels",
                        "StopSignal", "Healthcheck", "OnBuild", "Shell"]


def image_config(image):
    config = with_sorted_maps(image.get("Config") or {}, ["ExposedPorts", "Volumes", "Labels"])
    return compact({member: config[member] for member in IMAGE_CONFIG_MEMBERS if config.get(member)})


def inspection_values(container):
    return [
        compact(container["Config"].get("Env")),
        compact(sorted_keys(container["NetworkSettings"].get("Networks"))),
        compact(container.get("Mounts")),
        compact(client_host_config(container).get("PortBindings")),
    ]


def restart_policy(container):
    return container["HostConfig"].get("RestartPolicy", {}).get("Name", "")


def retry_count(container):
    return str(container["HostConfig"].get("RestartPolicy", {}).get("MaximumRetryCount", 0))


def trailing_values(container):
    return [
        compact(client_host_config(container).get("Tmpfs")),
        compact(container["HostConfig"].get("NetworkMode")),
        compact(container["Config"].get("Image")),
        compact(container["Image"]),
        compact(client_config(container)),
        compact(client_host_config(container)),
    ]


def inspection_line(container):
    # The whole template, as docker prints it.
    return " ".join(inspection_values(container) + [restart_policy(container), retry_count(container)]
                    + trailing_values(container))


def image_ids_of(containers):
    # The order an export asks for the images in: each ID once, as first seen.
    ids = []
    for container in containers:
        if container["Image"] not in ids:
            ids.append(container["Image"])
    return ids


def runs_of(containers, make_seed, longest):
    """The containers in runs of neighbours, each run's seed as long as the
    target takes: the seeds of the runs, in order."""
    runs, current = [], []
    for container in containers:
        if current and len(make_seed(current + [container]).encode("utf-8")) > longest:
            runs.append(current)
            current = []
        current.append(container)
    runs.append(current)
    return [make_seed(run) for run in runs]


def ps_line(container):
    labels = container["Config"].get("Labels") or {}
    fields = [
        container["Id"][:12],
        container["Name"].lstrip("/"),
        container["Config"]["Image"],
        labels.get("com.docker.compose.project", ""),
        labels.get("com.docker.stack.namespace", ""),
    ]
    return " ".join(fields)


def short_pieces(config="null", host="null", image_id='"sha256:0123abcd"', mode='"default"', networks="{}"):
    """The twelve pieces of a hand-made inspection, short values mostly."""
    return ['["A=1"]', networks, "[]", "{}", "always", "0", "null", mode, '"nginx:1.25"', image_id, config, host]


def json_texts(pieces, layout=""):
    # The JSON fuzzer's texts: the layout text after the restart policy.
    return "\0".join(pieces[:5] + [layout] + pieces[5:])


# A Config and HostConfig that repeat members: a record's repeated member
# replaces the earlier one, a mapping keeps a key's first place with its
# last value; numbers past 64 signed bits, floats and other shapes read as
# no number.
REPEATING_CONFIG = ('{"Cmd":["a"],"User":"x","Labels":{"b":"1","a":"2","b":"3"},"Cmd":"x",'
                    '"ExposedPorts":{"80/tcp":{},"53/udp":{},"443/tcp":{},"80/tcp":null},'
                    '"Healthcheck":{"Test":["CMD","true"],"Retries":1},'
                    '"Healthcheck":{"Interval":9223372036854775808,"Timeout":-0,"Retries":-1,"StartPeriod":1.5},'
                    '"StopTimeout":null,"User":5,"Tty":true,"Tty":"yes"}')
REPEATING_HOST = ('{"Ulimits":[{"Name":"nofile","Soft":1,"Soft":2,"Hard":9223372036854775807}],'
                  '"Devices":[{"PathOnHost":"/dev/a"},"x",{"PathInContainer":"/dev/b","PathInContainer":7}],'
                  '"LogConfig":{"Type":"local","Config":{"max-size":"1m","max-file":3,"max-size":"2m"}},'
                  '"MemorySwappiness":-1,"MemorySwappiness":1e3,"CapAdd":["A",1,"B"],"CapAdd":["C"],'
                  '"Sysctls":{"k":"v"},"Sysctls":[],"Memory":-9223372036854775808,"Privileged":true}')


class SeedFolder:
    """The corpus folder: remembers what it was given, so that whatever else
    a target's folder holds can go."""

    def __init__(self, root):
        self.root = pathlib.Path(root)
        self.written = {}
        self.longest = longest_inputs()

    def write(self, target, name, data):
        directory = self.root / target
        directory.mkdir(parents=True, exist_ok=True)
        if isinstance(data, str):
            data = data.encode("utf-8")
        if len(data) > self.longest[target]:
            raise SystemExit("the %s seed %s is longer (%d bytes) than scripts/fuzz lets the target take (%d)"
                             % (target, name, len(data), self.longest[target]))
        (directory / name).write_bytes(data)
        self.written.setdefault(target, set()).add(name)

    def remove_stale(self):
        for target, names in self.written.items():
            for path in (self.root / target).iterdir():
                if path.name not in names:
                    path.unlink()


def write_yaml_writer_seeds(write):
    encoder = TreeEncoder()
    trees = {
        # A service as the document builder shapes one; a plain 8080:80 would
        # be a base-60 number to a YAML 1.1 reader.
        "compose_service": {"services": {"web": {
            "image": "nginx:1.25",
            "environment": ['"TZ=UTC"', "A=1"],
            "ports": ["8080:80"],
            "restart": "always",
        }}},
        # Bytes that are no UTF-8: a stray byte at the start of a long key,
        # a cut-off sequence, an encoded surrogate.
        "invalid_utf8": {b"\xff" + b"x" * 60: b"\xc3(", "e": b"\xed\xa0\x80"},
        # Line breaks of every kind: U+2028 in a key, CR LF, and a value with
        # a leading blank, blank lines and a final line break.
        "line_breaks": {"a\u2028b": "x\r\ny", "k": " a\n\nb\n\n"},
        # Longer than a line, with non-breaking spaces between the pairs of
        # blanks where folding may break it, and a tab at the end.
        "long_fold": {"v": Repeat("\u00a0", 40, "\t", wide=True)},
        # One character more than an emitter still writes as a simple key
        # (128), over a nested mapping and list.
        "long_key": {"k" * 129: {"a": ["b"]}},
        # Plain texts YAML 1.1 would read as a boolean, a base-60 number, a
        # hex number and a date, beside a real boolean.
        "reserved_words": ["no", "12:30", "0x1F", "2023-10-05", True],
    }
    for name, tree in trees.items():
        write("yaml_writer", name, encoder.encode(tree))


def write_compose_stack_seeds(write):
    """A small stack of whole containers for the compose target: a service
    with settings of its own beside its image's, one on its network stack
    (the host and domain name the engine copied in) with an entry point of
    its own before the image's command, one with the first's image, its own
    command and a switched-off health check; once with every image
    answered, once with none."""
    web_id, sidecar_id, tool_id = "a1" * 32, "b2" * 32, "c3" * 32
    web_image, sidecar_image = "sha256:" + "e" * 64, "sha256:" + "f" * 64
    labels = {"com.docker.compose.project": "shop", "com.docker.compose.service": "web", "maintainer": "NGINX",
              "tier": "front$1"}
    web = short_pieces(
        networks=compact({"shop_default": {"Aliases": ["web", web_id[:12]], "Links": ["shop-tool-1:tool"],
                                           "IPAMConfig": {"IPv4Address": "10.0.0.5"}}}),
        mode='"shop_default"', image_id=compact(web_image),
        config=compact({"Hostname": "web-host", "Domainname": "example.test", "User": "nginx",
                        "ExposedPorts": {"80/tcp": {}, "8080/tcp": {}}, "Cmd": ["nginx", "-g", "daemon off;"],
                        "Entrypoint": ["/docker-entrypoint.sh"], "WorkingDir": "/", "Labels": labels,
                        "StopSignal": "SIGQUIT", "StopTimeout": 30}),
        host=compact({"CapAdd": ["NET_ADMIN"], "ShmSize": 67108864, "NanoCpus": 1500000000, "Memory": 536870912,
                      "MemorySwap": 1073741824, "MemorySwappiness": None, "CpuShares": 0,
                      "Ulimits": [{"Name": "nofile", "Hard": 2048, "Soft": 1024}], "IpcMode": "private"}))
    sidecar = short_pieces(
        mode=compact("container:" + web_id), image_id=compact(sidecar_image),
        config=compact({"Hostname": "web-host", "Domainname": "example.test", "ExposedPorts": {"9113/tcp": {}},
                        "Cmd": ["-c", "exporter"], "Entrypoint": ["/exporter"],
                        "Labels": {"com.docker.compose.service": "exporter"}}),
        host=compact({"PidMode": "container:" + web_id, "Runtime": "runc"}))
    tool = short_pieces(
        networks=compact({"shop_default": {"Aliases": None}}), mode='"shop_default"', image_id=compact(web_image),
        config=compact({"User": "nginx", "Cmd": ["nginx", "-t"], "Entrypoint": ["/docker-entrypoint.sh"],
                        "WorkingDir": "/srv", "Healthcheck": {"Test": ["NONE"]}, "StopSignal": "SIGQUIT",
                        "Labels": {"maintainer": "NGINX", "com.docker.compose.depends_on": "web:service_started:true"}}),
        host="null")
    ps_output = "".join("%s %s nginx:1.25 shop \n" % (full_id[:12], name) for full_id, name in
                        [(web_id, "shop-web-1"), (sidecar_id, "shop-exporter-1"), (tool_id, "shop-tool-1")])
    inspections = [" ".join(pieces) for pieces in (web, sidecar, tool)]
    image_configs = [
        compact({"User": "nginx", "ExposedPorts": {"80/tcp": {}}, "Cmd": ["nginx", "-g", "daemon off;"],
                 "Entrypoint": ["/docker-entrypoint.sh"], "WorkingDir": "/", "Labels": {"maintainer": "NGINX"},
                 "StopSignal": "SIGQUIT", "Healthcheck": {"Test": ["CMD", "true"], "Interval": 5000000000}}),
        compact({"ExposedPorts": {"9113/tcp": {}}, "Entrypoint": ["/bin/sh"], "Cmd": ["-c", "exporter"]}),
    ]
    write("compose", "whole_stack", "\0".join([ps_output] + inspections + [""] + image_configs))
    write("compose", "whole_stack_images_unknown", "\0".join([ps_output] + inspections))


def write_podman_seeds(write):
    """A stack as podman reports it: its mark and the entries it adds in an
    environment out of order, its stop signal a number and its entry point a
    text (the image's words joined, and one word of its own), its own
    defaults and log driver, kernel ulimit names, its default network, and a
    container in host mode with no network named; then a batch in which
    podman misses a container and exits with 125."""
    web_id, host_id = "d4" * 32, "e5" * 32
    image_id = compact("f6" * 32)
    podman_host = {"IpcMode": "shareable", "PidMode": "private", "UTSMode": "private", "Runtime": "oci",
                   "ShmSize": 65536000, "PidsLimit": 2048, "MemorySwappiness": 0,
                   "Ulimits": [{"Name": "RLIMIT_NOFILE", "Soft": 20000, "Hard": 20000}],
                   "LogConfig": {"Type": "k8s-file", "Config": None}}
    web = short_pieces(
        networks=compact({"podman": {"Aliases": [web_id[:12]]}}), mode='"bridge"', image_id=image_id,
        config=compact({"Hostname": web_id[:12], "Cmd": ["serve"], "WorkingDir": "/",
                        "Entrypoint": "/usr/bin/tini --", "StopSignal": 15, "StopTimeout": 10, "Labels": {"com.docker.compose.project": "shop"}}),
        host=compact(podman_host))
    web[0] = compact(["TZ=UTC", "container=podman", "HOSTNAME=" + web_id[:12], "B=2", "TERM=xterm", "A=1"])
    host = short_pieces(
        mode='"host"', image_id=image_id,
        config=compact({"Hostname": "buildhost", "Tty": True, "WorkingDir": "/srv", "StopSignal": 2,
                        "Entrypoint": "/worker", "StopTimeout": 0}),
        host=compact(dict(podman_host, ShmSize=67108864, IpcMode="private", Runtime="crun")))
    host[0] = compact(["container=podman", "HOSTNAME=buildhost", "TERM=xterm"])
    ps_output = "%s shop-web-1 localhost/app:1 shop \n%s shop-host-1 localhost/app:1 shop \n" % (web_id[:12], host_id[:12])
    image_config = compact({"Cmd": ["serve"], "Env": ["PATH=/usr/bin"], "Entrypoint": ["/usr/bin/tini", "--"]})
    write("compose", "podman_stack", "\0".join([ps_output, " ".join(web), " ".join(host), "", image_config]))
    write("batch_inspection", "podman_vanished",
          "\0".join(["\x04\x10", web_id + "," + host_id, web_id[:12] + ",ffff," + host_id[:12],
                      " ".join(web), " ".join(host)]))


def write_seeds(folder):
    seeds = SeedFolder(folder)
    write = seeds.write
    worlds = {path.stem: json.loads(path.read_text(encoding="utf-8")) for path in sorted(WORLD.glob("*.json"))}
    images = {}
    for path in sorted((WORLD / "images").glob("*.json")):
        images.update((image["Id"], image) for image in json.loads(path.read_text(encoding="utf-8")))

    def compose_seed(run):
        # The image section answers every image of the run, in the order
        # the export asks for them.
        configs = [image_config(images[image_id]) for image_id in image_ids_of(run)]
        return "\0".join(["".join(ps_line(c) + "\n" for c in run)] + [inspection_line(c) for c in run] + [""]
                         + configs)

    def batch_seed(run):
        return "\0".join(["\x02\x10", ",".join(c["Id"] for c in run), ",".join(c["Id"][:12] for c in run)]
                         + [inspection_line(c) for c in run])

    def matcher_seed(run):
        batch_output = "".join(c["Id"] + " " + inspection_line(c) + "\n" for c in run)
        return "\0".join(["\x01", batch_output] + [c["Id"][:12] for c in run])

    for world, containers in worlds.items():
        write("listing", world, "".join(ps_line(c) + "\n" for c in containers))
        # A world's whole inspections are longer than the compose and batch
        # targets take; their seeds hold runs of neighbouring containers.
        for index, seed in enumerate(runs_of(containers, compose_seed, seeds.longest["compose"])):
            write("compose", "%s_%d" % (world, index), seed)
        for index, seed in enumerate(runs_of(containers, batch_seed, seeds.longest["batch_inspection"])):
            write("batch_inspection", "%s_%d" % (world, index), seed)
        for index, seed in enumerate(runs_of(containers, matcher_seed, seeds.longest["batch_inspection"])):
            write("batch_inspection", "%s_matcher_%d" % (world, index), seed)
        for index, container in enumerate(containers):
            name = "%s_%d" % (world, index)
            write("inspection", name, inspection_line(container) + "\n")
            # An empty layout text: every piece, one blank between them, a
            # final line feed, as docker prints them.
            write("inspection_json", name, "\0".join(inspection_values(container) + [restart_policy(container), "",
                                                      retry_count(container)] + trailing_values(container)))

    # The quick JSON reader: whole Config, HostConfig and network texts as
    # docker prints them, and what it leaves to the full parser.
    for world in ("shop", "edge"):
        container = worlds[world][0]
        write("json_quick_reader", world + "_config", compact(client_config(container)))
        write("json_quick_reader", world + "_host_config", compact(client_host_config(container)))
        write("json_quick_reader", world + "_networks", compact(sorted_keys(container["NetworkSettings"].get("Networks"))))
    write("json_quick_reader", "escapes", '["\\"\\\\\\/\\b\\f\\n\\r\\t","\\u00e9\\ud83d\\ude00","\\u0000","Gr\u00fc\u00dfe"]')
    write("json_quick_reader", "numbers", "[0,-0,-7,123456789012345678,1234567890123456789,1.5,-2e-3,1E3]")
    write("json_quick_reader", "byte_order_mark", "\ufeff{}")

    write("listing", "edge_cases", "c1 web\nc2\u00a0app-1\u2003nginx:1 shop\n c3  db-1 postgres:16  shop  ns\r\n\xffa b c\n")
    write("inspection", "blanks_inside_strings", '["JAVA_OPTS=-Xmx1g -Xms1g","A=\\"}"] {"a b":{}} [] null "always"\n')
    write("inspection", "early_end", "null\n")
    write("inspection", "deep", "[" * 120 + "]" * 120 + " {} [] {} no\n")
    # The whole-container pieces at their edges: a Config that is null, a
    # HostConfig that is a text, an output that ends right after the image
    # ID, members repeated.
    edge_cases = {
        "config_null": short_pieces(host='{"CapAdd":["NET_ADMIN"],"ShmSize":67108864}'),
        "host_config_text": short_pieces(config='{"Cmd":["sh","-c","a b"],"Hostname":"h"}', host='"HostConfig"'),
        "ends_after_image_id": short_pieces()[:10],
        "ends_before_image_id": short_pieces()[:9],
        "repeated_members": short_pieces(config=REPEATING_CONFIG, host=REPEATING_HOST, image_id="{}"),
    }
    for name, pieces in edge_cases.items():
        write("inspection", name, " ".join(pieces) + "\n")
    write("inspection_json", "config_null", json_texts(edge_cases["config_null"]))
    write("inspection_json", "host_config_text", json_texts(edge_cases["host_config_text"]))
    # Layout 0x14: ten pieces, then the output ends; 0x12: nine, the
    # template of a tool without the whole container.
    write("inspection_json", "ends_after_image_id", json_texts(short_pieces(), "\x14"))
    write("inspection_json", "ends_before_image_id", json_texts(short_pieces(), "\x12"))
    write("inspection_json", "repeated_members", json_texts(edge_cases["repeated_members"]))
    write_compose_stack_seeds(write)
    write_podman_seeds(write)
    write("compose", "dollars_and_blanks",
          "c1 web img$1 shop\0[\"PASS=$2y$10$x\",\"A=a b\"] {\"host\":{}} "
          "[{\"Type\":\"volume\",\"Name\":\"v$\",\"Destination\":\"/d a\",\"RW\":false}] "
          "{\"53/udp\":[{\"HostIp\":\"::1\",\"HostPort\":\"5353\"}]} on-failure")
    write("flags", "export", "stackshot\0-s\0shop\0-o\0shop.yml")
    write("flags", "equals_and_stop", "stackshot\0--s=shop\0-o=\0--\0-x")
    write("flags", "help", "C:\\tools\\stackshot.exe\0-help")
    write("flags", "errors", "stackshot\0---s\0-=x\0-q\0-o")
    write("lookup", "windows", "\x08\x11\x22\x03\0docker\0C:\\bin;\"C:\\Program Files\\Docker\";;\\\\srv\\share\0.COM;exe;;.Bat\0C:\\work"
          "\0C:\\Program Files\\Docker\\docker.exe\0C:\\work\\docker.bat")
    write("lookup", "posix", "\x02\x05\x01\x08\0docker\0/usr/local/bin::bin:/usr/bin/\0\0/home/u\0/usr/bin/docker\0bin/docker")
    write("lookup", "explicit_path", "\x08\x01\x01\x08\0C:docker\0C:\\bin\0\0\0C:docker.exe")
    write("windows_command_line", "template",
          "\0".join(["C:\\Program Files\\Docker\\docker.exe", "inspect", "--format",
                     "{{.ID}} " + template("inspection.h", "inspectionTemplate"), "c1", "c2"]))
    write("windows_command_line", "image_template",
          "\0".join(["docker", "image", "inspect", "--format", template("image_defaults.h", "imageDefaultsTemplate"),
                     "sha256:" + "e" * 64, "ghcr.io/example/app:1"]))
    write("windows_command_line", "backslashes_and_quotes", "docker\0a\\\\\0\"\0a b\\\0\0x\\\"y\0\t")
    write_yaml_writer_seeds(write)
    seeds.remove_stale()


def main():
    write_seeds(sys.argv[1] if len(sys.argv) > 1 else CORPUS)


if __name__ == "__main__":
    main()
