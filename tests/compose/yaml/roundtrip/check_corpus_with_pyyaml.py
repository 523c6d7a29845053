#!/usr/bin/python3
"""Loads the written documents of the round-trip corpus with PyYAML.

PyYAML is a second, independent YAML 1.1 reader: its pure-Python scanner
shares no code with libyaml, and its loader applies YAML 1.1's implicit
types, so a text the writer left plain that reads as a number, a boolean, a
null or a date comes back as the wrong value here.

usage: check_corpus_with_pyyaml.py PATH/TO/yaml_roundtrip_corpus
"""

import base64
import json
import os
import subprocess
import sys
import tempfile

import yaml

MAX_SHOWN = 10


def canonical(value):
    """The loaded value in the corpus's expected form, mapping pairs sorted."""
    if isinstance(value, bool):
        return value
    if isinstance(value, str):
        return value
    if isinstance(value, bytes):
        return {"binary": base64.b64encode(value).decode("ascii")}
    if isinstance(value, list):
        return [canonical(item) for item in value]
    if isinstance(value, dict):
        pairs = [[canonical(k), canonical(v)] for k, v in value.items()]
        return {"mapping": sorted(pairs, key=lambda pair: json.dumps(pair[0]))}
    return {"unexpected " + type(value).__name__: repr(value)}


def normalized(expected):
    if isinstance(expected, list):
        return [normalized(item) for item in expected]
    if isinstance(expected, dict) and "mapping" in expected:
        pairs = [[k, normalized(v)] for k, v in expected["mapping"]]
        return {"mapping": sorted(pairs, key=lambda pair: json.dumps(pair[0]))}
    return expected


def first_difference(loaded, expected, path="top"):
    if type(loaded) is not type(expected) or isinstance(loaded, (str, bool)):
        return None if loaded == expected else (path, loaded, expected)
    if isinstance(loaded, list):
        if len(loaded) != len(expected):
            return (path + " (length)", len(loaded), len(expected))
        for i, (a, b) in enumerate(zip(loaded, expected)):
            found = first_difference(a, b, "%s[%d]" % (path, i))
            if found:
                return found
        return None
    if "mapping" in loaded and "mapping" in expected:
        return first_difference([p for p in loaded["mapping"]], [p for p in expected["mapping"]], path)
    return None if loaded == expected else (path, loaded, expected)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as directory:
        corpus_path = os.path.join(directory, "corpus.json")
        subprocess.run([sys.argv[1], corpus_path], check=True)
        with open(corpus_path, encoding="utf-8") as corpus_file:
            corpus = json.load(corpus_file)

    failures = []
    for index, document in enumerate(corpus["documents"]):
        written = base64.b64decode(document["yaml"])
        try:
            loaded = canonical(yaml.load(written, Loader=yaml.SafeLoader))
        except Exception as error:  # a loader that trips over a value is a finding too
            failures.append("document %d: PyYAML cannot load it: %s\n%s" % (index, error, written.decode("utf-8", "replace")))
            continue
        expected = normalized(document["expected"])
        if loaded != expected:
            where, got, wanted = first_difference(loaded, expected) or ("top", loaded, expected)
            failures.append("document %d: at %s PyYAML loads %r, wrote %r\n%s"
                            % (index, where, got, wanted, written.decode("utf-8", "replace")))

    resolver = yaml.resolver.Resolver()
    for text, tag in corpus["resolved"]:
        wanted = resolver.resolve(yaml.ScalarNode, text, (True, False))
        if wanted != tag:
            failures.append("resolver: %r resolves to %s in PyYAML, to %s in the test suite" % (text, wanted, tag))

    print("%d documents loaded (%d left out as deliberately plain), %d texts resolved, %d failures"
          % (len(corpus["documents"]), corpus["skipped"], len(corpus["resolved"]), len(failures)))
    for failure in failures[:MAX_SHOWN]:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
