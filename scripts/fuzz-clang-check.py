#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compiles with clang 14 (syntax and semantics only, no code) every unit a libFuzzer program of
fuzz/targets/ is built from, with the flags the build folder gives it: the modules the entry
points link, their support, and each entry point on its own as scripts/fuzz.sh compiles it.
The usual build uses g++, which accepts what clang 14 refuses (parenthesised aggregate
initialisation, for one): without this check the fuzz build broke unseen.

A unit passed is not compiled again until its object in the build folder is made again (which
the build does whenever the unit or a header it includes changed) or its command changes: the
warm test command pays only for what changed.

Usage: fuzz-clang-check.py BUILD_DIR [JOBS]
Prints each unit that fails with clang's errors; the status is 1 when any failed."""

import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys

build = os.path.abspath(sys.argv[1])
jobs = int(sys.argv[2]) if len(sys.argv) > 2 else 2
clang = "clang++-14"
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
    commands = json.load(f)
by_output = {}
for entry in commands:
    arguments = shlex.split(entry["command"])
    output = arguments[arguments.index("-o") + 1] if "-o" in arguments else entry.get("output", "")
    by_output[output] = (entry["directory"], arguments, entry["file"])

# Every object the replay program is linked from, as ninja knows them: the same modules the
# libFuzzer programs link. The replay's own files and the tests' support are not in those.
inputs = subprocess.run(["ninja", "-C", build, "-t", "inputs", "fuzz/cvl_tests_fuzz"], check=True,
                        capture_output=True, text=True).stdout.split()


def made(name):
    try:
        return os.stat(os.path.join(build, name)).st_mtime_ns
    except OSError:
        return 0


# Each unit with what tells whether it changed: the time its object was made.
units = []
support = None
replay_made = 0
for name in inputs:
    if not name.endswith(".o") or name not in by_output:
        continue
    if name.startswith("fuzz/CMakeFiles/cvl_tests_fuzz.dir/"):
        # The entry points compile into these too, with every header they include.
        replay_made = max(replay_made, made(name))
        continue
    if name.startswith("tests/"):
        continue
    if name.startswith("fuzz/CMakeFiles/cvl_fuzz_support.dir/"):
        support = by_output[name]
    units.append(by_output[name] + (made(name),))
if support is None:
    sys.exit("fuzz-clang-check: the build folder has no fuzz support units; configure it with the tests")

# Each entry point is a program of its own there, compiled with the support's flags.
targets = sorted(os.path.join(root, "fuzz", "targets", name)
                 for name in os.listdir(os.path.join(root, "fuzz", "targets")) if name.endswith(".cpp"))
for target in targets:
    directory, arguments, source = support
    arguments = [target if a == source else a for a in arguments] + ["-DCORVELANE_LIBFUZZER"]
    units.append((directory, arguments, target, replay_made))

version = subprocess.run([clang, "--version"], check=True, capture_output=True, text=True).stdout
passed = os.path.join(build, "fuzz-clang-check")
os.makedirs(passed, exist_ok=True)


def stamp(source):
    return os.path.join(passed, hashlib.sha256(source.encode()).hexdigest()[:24])


def key(unit):
    directory, arguments, source, when = unit
    # Without an object the unit has never been built: no pass can stand for it.
    text = json.dumps([version, arguments, when]) if when else os.urandom(16).hex()
    return hashlib.sha256(text.encode()).hexdigest()


def clang_arguments(arguments):
    """g++'s command as clang's: no object, no dependency file, no precompiled header (g++'s
    form cannot be read by clang; its text is included instead), no g++-only option."""
    out = [clang, "-fsyntax-only", "-w"]
    skip = False
    # The compiler's own arguments, after a launcher that may stand before it.
    compiler = next((i for i, a in enumerate(arguments)
                     if os.path.basename(a) in ("c++", "g++", "clang++") or os.path.basename(a).startswith(("g++-", "clang++-"))), 0)
    for i, a in enumerate(arguments[compiler + 1:], compiler + 1):
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD", "-Winvalid-pch", "-Werror") or a.startswith("--param") or a.startswith("-g"):
            continue
        if a == "-include" and arguments[i + 1].endswith(".hxx"):
            # Beside it lies g++'s .gch, which clang would try to read: the headers it names
            # are included instead.
            with open(arguments[i + 1], encoding="utf-8") as header:
                for line in header:
                    if line.startswith("#include "):
                        out.extend(["-include", line.split(None, 1)[1].strip().strip("<>\"")])
            skip = True
            continue
        out.append(a)
    return out


def check(unit):
    directory, arguments, source, _ = unit
    wanted = key(unit)
    try:
        with open(stamp(source), encoding="utf-8") as f:
            if f.read() == wanted:
                return source, 0, "", False
    except OSError:
        pass
    done = subprocess.run(clang_arguments(arguments), cwd=directory, capture_output=True, text=True)
    if done.returncode == 0:
        with open(stamp(source), "w", encoding="utf-8") as f:
            f.write(wanted)
    elif os.path.exists(stamp(source)):
        os.remove(stamp(source))
    return source, done.returncode, done.stderr, True


failed = compiled = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    for source, status, errors, ran in pool.map(check, units):
        compiled += ran
        if status != 0:
            failed += 1
            print(f"clang 14 refuses {os.path.relpath(source, build)}:\n{errors}", flush=True)
print(f"{len(units)} units of the fuzz programs checked with clang 14 ({compiled} compiled, the others"
      f" unchanged since they passed), {failed} refused")
sys.exit(1 if failed else 0)
