#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""How far the dynamic loader walks the program's libraries to bind a symbol.

    loader-lookup-walk.py PROGRAM MAX_SHARE

Runs `PROGRAM --version` with the loader's own trace (LD_DEBUG=scopes,bindings): for every
symbol it binds, the place in the program's search order of the library that defines it is
how many libraries the loader looked in first. Fails when the mean is above MAX_SHARE of the
libraries in that order (0.25: a quarter).
"""
import os
import re
import subprocess
import sys


def main():
    program, max_share = sys.argv[1], float(sys.argv[2])
    env = dict(os.environ, LD_DEBUG="scopes,bindings")
    env.pop("LD_DEBUG_OUTPUT", None)
    run = subprocess.run([program, "--version"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True, errors="replace", check=False)
    if run.returncode != 0:
        print(f"{program} --version ended with {run.returncode}", file=sys.stderr)
        return 1
    scope = None
    positions = []
    for line in run.stderr.splitlines():
        if scope is None:
            found = re.search(r"scope 0: (.*)$", line)
            if found:
                scope = {path: place for place, path in enumerate(found.group(1).split())}
            continue
        found = re.search(r"binding file .* to (\S+) \[\d+\]: normal symbol", line)
        if found and found.group(1) in scope:
            positions.append(scope[found.group(1)])
    if not scope or len(positions) < 1000:
        print(f"the loader's trace gave no search order or too few bindings ({len(positions)})", file=sys.stderr)
        return 1
    mean = sum(positions) / len(positions)
    limit = max_share * len(scope)
    print(f"{len(positions)} bindings, {len(scope)} objects in the search order: "
          f"a binding looks in {mean:.1f} of them before the one that defines it (limit {limit:.1f})")
    return 0 if mean <= limit else 1


if __name__ == "__main__":
    sys.exit(main())
