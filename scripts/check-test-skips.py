#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when a test skips itself for a missing program or package.

Every peer a test runs is on the test list of scripts/install-deps.sh: a test that skipped
when one is missing would pass on a machine that never ran it. Such a test fails instead and
names what is missing. Skips for what no package gives (a namespace refused, an inner run,
a platform without a pointer) are left alone.
"""
import re
import subprocess
import sys

MISSING = re.compile(r"missing|not installed|not available\"|no Python", re.IGNORECASE)


def main(root: str) -> int:
    files = subprocess.run(["git", "-C", root, "ls-files", "tests"], check=True, capture_output=True,
                           text=True).stdout.split()
    found = []
    for name in files:
        if not name.endswith((".cpp", ".h")):
            continue
        with open(f"{root}/{name}", encoding="utf-8") as source:
            text = source.read()
        for skip in re.finditer(r"GTEST_SKIP\(\)([^;]*);", text):
            if MISSING.search(skip.group(1)):
                line = text.count("\n", 0, skip.start()) + 1
                found.append(f"{name}:{line}: skipped for a missing tool: {' '.join(skip.group(1).split())}")
    for entry in found:
        print(entry)
    if found:
        print(f"{len(found)} skips for a missing tool: FAIL() with the same words instead, and put the "
              "package on the test list of scripts/install-deps.sh")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
