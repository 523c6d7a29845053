#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/corpus/TARGET/) from the fake
engine's container fixtures, a few document trees for the YAML writer and a
few hand-made edge cases. Run it again after changing a fixture or the input
layout of a target; the seeds are checked in, so the fuzz run needs no Python
for them, and check_seeds.py fails when they differ from what this writes.

Usage: make_seeds.py [FOLDER]   (default: fuzz/corpus)
Files in a target's folder that this does not write are deleted."""
import json
import pathlib
import sys

from fuzz_tree_encoder import Repeat, TreeEncoder

ROOT = pathlib.Path(__file__).resolve().parent.parent
WORLD = ROOT / "tests" / "engine" / "fixtures" / "world"
CORPUS = ROOT / "fuzz" / "corpus"


def compact(value):
    # docker prints JSON without blanks and with <, > and & escaped.
    text = json.dumps(value, separators=(",", ":"), ensure_ascii=False)
    return text.replace("<", "\\u003c").replace(">", "\\u003e").replace("&", "\\u0026")


def inspection_values(container):
    return [
        compact(container["Config"].get("Env")),
        compact(container["NetworkSettings"].get("Networks")),
        compact(container.get("Mounts")),
        compact(container["HostConfig"].get("PortBindings")),
    ]


def restart_policy(container):
    return container["HostConfig"].get("RestartPolicy", {}).get("Name", "")


def retry_count(container):
    return str(container["HostConfig"].get("RestartPolicy", {}).get("MaximumRetryCount", 0))


def trailing_values(container):
    return [
        compact(container["HostConfig"].get("Tmpfs")),
        compact(container["HostConfig"].get("NetworkMode")),
        compact(container["Config"].get("Image")),
    ]


def inspection_line(container):
    # The whole template, as docker prints it.
    return " ".join(inspection_values(container) + [restart_policy(container), retry_count(container)]
                    + trailing_values(container))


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


class SeedFolder:
    """The corpus folder: remembers what it was given, so that whatever else
    a target's folder holds can go."""

    def __init__(self, root):
        self.root = pathlib.Path(root)
        self.written = {}

    def write(self, target, name, data):
        directory = self.root / target
        directory.mkdir(parents=True, exist_ok=True)
        if isinstance(data, str):
            data = data.encode("utf-8")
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


def write_seeds(folder):
    seeds = SeedFolder(folder)
    write = seeds.write
    worlds = {path.stem: json.loads(path.read_text(encoding="utf-8")) for path in sorted(WORLD.glob("*.json"))}
    for world, containers in worlds.items():
        ps_output = "".join(ps_line(c) + "\n" for c in containers)
        inspections = [inspection_line(c) for c in containers]
        write("listing", world, ps_output)
        write("compose", world, "\0".join([ps_output] + inspections))
        for index, container in enumerate(containers):
            name = "%s_%d" % (world, index)
            write("inspection", name, inspections[index] + "\n")
            write("inspection_json", name, "\0".join(inspection_values(container) + [restart_policy(container), "\x10",
                                                      retry_count(container)] + trailing_values(container)))
        full_ids = ",".join(c["Id"] for c in containers)
        listed = ",".join(c["Id"][:12] for c in containers)
        write("batch_inspection", world, "\0".join(["\x02\x10", full_ids, listed] + inspections))
        batch_output = "".join(c["Id"] + " " + line + "\n" for c, line in zip(containers, inspections))
        write("batch_inspection", world + "_matcher", "\0".join(["\x01", batch_output] + [c["Id"][:12] for c in containers]))

    write("listing", "edge_cases", "c1 web\nc2\u00a0app-1\u2003nginx:1 shop\n c3  db-1 postgres:16  shop  ns\r\n\xffa b c\n")
    write("inspection", "blanks_inside_strings", '["JAVA_OPTS=-Xmx1g -Xms1g","A=\\"}"] {"a b":{}} [] null "always"\n')
    write("inspection", "early_end", "null\n")
    write("inspection", "deep", "[" * 120 + "]" * 120 + " {} [] {} no\n")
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
          "C:\\Program Files\\Docker\\docker.exe\0inspect\0--format\0{{json .Config.Env}} {{.HostConfig.RestartPolicy.Name}}\0c1")
    write("windows_command_line", "backslashes_and_quotes", "docker\0a\\\\\0\"\0a b\\\0\0x\\\"y\0\t")
    write_yaml_writer_seeds(write)
    seeds.remove_stale()


def main():
    write_seeds(sys.argv[1] if len(sys.argv) > 1 else CORPUS)


if __name__ == "__main__":
    main()
