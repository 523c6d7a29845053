#!/usr/bin/env python3
"""Regenerates the Unicode ranges from a character database folder and
compares the result byte for byte with the committed file, so the committed
ranges can be neither edited by hand nor left behind by a generator change.

Usage:
    check_unicode_ranges.py --data DIR --generator SCRIPT --committed FILE

When DIR lacks the data files, or holds another Unicode version than the
committed ranges, nothing can be compared: on a developer machine the check
is then skipped (exit status 77, for CTest); with CI=true it fails, since the
CI image is meant to hold the data (scripts/install-deps installs it).
"""

import argparse
import difflib
import importlib
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean

SKIP_EXIT_STATUS = 77
DATA_FILES = ("UnicodeData.txt", "PropList.txt", "DerivedAge.txt")


def give_up(reason):
    """Ends the process: skipped on a developer machine, failed on CI."""
    if os.environ.get("CI", "").lower() == "true":
        print(f"FAIL: {reason} (CI=true)", flush=True)
        sys.exit(1)
    print(f"SKIP: {reason}", flush=True)
    sys.exit(SKIP_EXIT_STATUS)


def load_generator(path):
    """The generator as a module, for its reading of the data version."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    return importlib.import_module(os.path.splitext(os.path.basename(path))[0])


def read_committed_version(text):
    match = re.search(r'unicodeDataVersion\[\] = "([^"]+)"', text)
    if not match:
        sys.exit("the committed file states no Unicode version")
    return match.group(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True)
    parser.add_argument("--generator", required=True)
    parser.add_argument("--committed", required=True)
    args = parser.parse_args()

    missing = [name for name in DATA_FILES if not os.path.isfile(os.path.join(args.data, name))]
    if missing:
        give_up(f"{args.data} lacks {', '.join(missing)} (Debian package unicode-data)")

    with open(args.committed, "rb") as f:
        committed = f.read()
    committed_version = read_committed_version(committed.decode("utf-8", errors="replace"))
    data_version = load_generator(args.generator).read_version(args.data)
    if data_version != committed_version:
        give_up(f"{args.data} holds Unicode {data_version}, "
                f"the committed ranges are {committed_version}")

    with tempfile.TemporaryDirectory() as folder:
        output = os.path.join(folder, os.path.basename(args.committed))
        subprocess.run([sys.executable, args.generator, args.data,
                        "--expect-version", committed_version, "--output", output],
                       check=True)
        with open(output, "rb") as f:
            regenerated = f.read()

    if regenerated == committed:
        print(f"{args.committed} is what the generator writes for Unicode {data_version}")
        return 0
    sys.stdout.writelines(difflib.unified_diff(
        committed.decode("utf-8", errors="replace").splitlines(keepends=True),
        regenerated.decode("utf-8", errors="replace").splitlines(keepends=True),
        fromfile=args.committed, tofile="regenerated"))
    print(f"{args.committed} differs from what {args.generator} writes for {args.data}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
