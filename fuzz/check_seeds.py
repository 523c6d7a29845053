#!/usr/bin/env python3
"""Fails when fuzz/corpus is not exactly what make_seeds.py writes: a seed
edited by hand, a fixture or input layout changed without rerunning the
script, or inputs a fuzzing run left among the seeds.

Usage: check_seeds.py [CORPUS]   (default: fuzz/corpus)"""
import pathlib
import sys
import tempfile

sys.dont_write_bytecode = True  # run from the test build: leave the source tree as it is
import make_seeds  # noqa: E402


def read_folder(root):
    return {path.relative_to(root).as_posix(): path.read_bytes()
            for path in sorted(root.rglob("*")) if path.is_file()}


def main():
    committed_root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else make_seeds.CORPUS
    committed = read_folder(committed_root)
    with tempfile.TemporaryDirectory() as scratch:
        make_seeds.write_seeds(scratch)
        written = read_folder(pathlib.Path(scratch))

    problems = ["only in %s: %s" % (committed_root, name) for name in sorted(committed.keys() - written.keys())]
    problems += ["not in %s: %s" % (committed_root, name) for name in sorted(written.keys() - committed.keys())]
    problems += ["differs from what make_seeds.py writes: %s" % name
                 for name in sorted(committed.keys() & written.keys()) if committed[name] != written[name]]
    if problems:
        print("\n".join(problems))
        print("Rerun fuzz/make_seeds.py and commit its output; inputs grown by fuzzing belong in build/fuzz/corpus-ci/.")
        return 1
    print("%d seeds, all as make_seeds.py writes them" % len(committed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
