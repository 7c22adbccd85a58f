#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compiles with clang 14 (syntax and semantics only, no code) every unit a libFuzzer program of
fuzz/targets/ is built from, with the flags the build folder gives it: the modules the entry
points link, their support, and each entry point on its own as scripts/fuzz.sh compiles it.
The usual build uses g++, which accepts what clang 14 refuses (parenthesised aggregate
initialisation, for one): without this check the fuzz build broke unseen.

A unit passed is not compiled again while its text, the text of every file it includes (as the
build's own dependency records list them) and its command stay the same: the warm test command
pays only for what changed. The passes are kept by what they covered, not by where, so that with
--shared-cache a fresh clone's build folder (the compiler cache's case) finds the passes of
another clone's: they are kept in the user's cache folder, else in the build folder.

Usage: fuzz-clang-check.py BUILD_DIR [JOBS] [--shared-cache]
Prints each unit that fails with clang's errors; the status is 1 when any failed."""

import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys
import threading
import time

arguments_given = [a for a in sys.argv[1:] if a != "--shared-cache"]
shared = "--shared-cache" in sys.argv[1:]
build = os.path.abspath(arguments_given[0])
jobs = int(arguments_given[1]) if len(arguments_given) > 1 else 2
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


def recorded_deps(names):
    """The files each object named was made from, as ninja recorded them at its last build:
    {object: [path, ...]}, paths as ninja gives them (relative to the build folder or absolute)."""
    text = subprocess.run(["ninja", "-C", build, "-t", "deps", *names], check=True,
                          capture_output=True, text=True).stdout
    deps, current = {}, None
    for line in text.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            name, _, state = line.partition(": #deps")
            current = name if "(VALID)" in state else None
            if current:
                deps[current] = []
        elif current:
            deps[current].append(line.strip())
    return deps


# Each unit with the object whose recorded dependencies are the files it includes.
units = []
support = None
replay_objects = []
for name in inputs:
    if not name.endswith(".o") or name not in by_output:
        continue
    if name.startswith("fuzz/CMakeFiles/cvl_tests_fuzz.dir/"):
        # The entry points compile into these too, with every header they include.
        replay_objects.append(name)
        continue
    if name.startswith("tests/"):
        continue
    if name.startswith("fuzz/CMakeFiles/cvl_fuzz_support.dir/"):
        support = by_output[name]
    units.append(by_output[name] + ([name],))
if support is None:
    sys.exit("fuzz-clang-check: the build folder has no fuzz support units; configure it with the tests")


def module_header(arguments):
    """The modules' precompiled header (the .hxx of cmake/ModulePrecompiled.h) a command
    includes, or None."""
    for i, a in enumerate(arguments[:-1]):
        if a == "-include" and arguments[i + 1].endswith(".hxx"):
            with open(arguments[i + 1], encoding="utf-8") as header:
                if "cmake/ModulePrecompiled.h" in header.read():
                    return arguments[i + 1]
    return None


# The libFuzzer build precompiles the modules' standard headers for the support and the entry
# points too (fuzz/CMakeLists.txt); the usual build does not (its support could not share the
# modules' header under g++, whose precompiled header must see the modules' own definitions),
# so their commands here get it as the fuzz build's have it. Each entry point alone parsed those
# headers as text: about a quarter of a second for each, most of what one cost.
module_pch = next((h for _, arguments, _, _ in units if (h := module_header(arguments))), None)


def with_module_header(arguments, source):
    """The command with the modules' precompiled header before its source, unless it has it."""
    if module_pch is None or module_header(arguments):
        return arguments
    at = arguments.index(source)
    return arguments[:at] + ["-include", module_pch] + arguments[at:]


units = [(d, with_module_header(a, s) if o[0].startswith("fuzz/") else a, s, o) for d, a, s, o in units]

# Each entry point is a program of its own there, compiled with the support's flags.
targets = sorted(os.path.join(root, "fuzz", "targets", name)
                 for name in os.listdir(os.path.join(root, "fuzz", "targets")) if name.endswith(".cpp"))
for target in targets:
    directory, arguments, source = support
    arguments = [target if a == source else a for a in with_module_header(arguments, source)]
    units.append((directory, arguments + ["-DCORVELANE_LIBFUZZER"], target, replay_objects))


def precompiled(arguments):
    """The precompiled headers' objects a command includes (g++'s .gch beside each .hxx)."""
    return [os.path.relpath(arguments[i + 1] + ".gch", build) for i, a in enumerate(arguments[:-1])
            if a == "-include" and arguments[i + 1].endswith(".hxx")]


wanted_objects = sorted({o for unit in units for o in unit[3] + precompiled(unit[1])})
deps = recorded_deps(wanted_objects) if wanted_objects else {}

version = subprocess.run([clang, "--version"], check=True, capture_output=True, text=True).stdout
if shared:
    cache_home = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    passed = os.path.join(cache_home, "corvelane-forge", "fuzz-clang-check")
else:
    passed = os.path.join(build, "fuzz-clang-check")
os.makedirs(passed, exist_ok=True)


def placeless(text):
    """A path or argument without the clone's and the build folder's own places."""
    return text.replace(build, "<build>").replace(root, "<root>")


digests = {}


def digest(path):
    """The SHA-256 of a file's bytes; None when it cannot be read."""
    full = os.path.normpath(os.path.join(build, path))
    if full not in digests:
        try:
            with open(full, "rb") as f:
                digests[full] = hashlib.sha256(f.read()).hexdigest()
        except OSError:
            digests[full] = None
    return digests[full]


def key(unit):
    directory, arguments, source, objects = unit
    files = {source}
    for name in objects + precompiled(arguments):
        if name not in deps:
            # Never built, or its record lost: no pass can stand for it.
            return None
        files.update(deps[name])
    hashed = set()
    for path in files:
        value = digest(path)
        if value is None:
            return None
        # Named as every clone names it: ninja gives one file by a relative or an absolute path.
        hashed.add((placeless(os.path.normpath(os.path.join(build, path))), value))
    hashed = sorted(hashed)
    text = json.dumps([version, [placeless(a) for a in arguments], placeless(directory), hashed])
    return hashlib.sha256(text.encode()).hexdigest()


def clang_arguments(arguments):
    """g++'s command as clang's, split: (the options, the headers g++ had precompiled, the
    source). No object, no dependency file, no precompiled header (g++'s form cannot be read by
    clang; the headers it names are returned instead), no g++-only option."""
    out = [clang, "-fsyntax-only", "-w"]
    headers = []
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
            # Beside it lies g++'s .gch, which clang would try to read.
            with open(arguments[i + 1], encoding="utf-8") as header:
                for line in header:
                    if line.startswith("#include "):
                        headers.append(line.split(None, 1)[1].strip().strip("<>\""))
            skip = True
            continue
        out.append(a)
    return out, headers


# clang's own precompiled headers of what g++ had precompiled, one for each set of options
# and headers, made the first time a unit of that set is compiled: parsing the standard
# headers alone took clang about a second a unit, most of what the check cost. A header that
# cannot be made, or a unit that fails with it, is compiled as before, without it, so that
# only the plain compile's answer counts.
pch_folder = os.path.join(build, "fuzz-clang-check-pch")
pch_lock = threading.Lock()
pch_made = {}


def header_options(options):
    """The options clang makes a unit's precompiled header with: the unit's, less those that
    cannot change what the standard headers parse to, so that units differing only there
    share one header instead of making one each (a second of clang's for each). Warnings are off
    in the check; -O3 defines the macros -O2 does (__OPTIMIZE__ alone), and -ffp-contract none:
    it tells how code is made of floating-point expressions, not what they mean. Our own
    definitions (CORVELANE_...) are read by none of those headers; left out of the header, they
    still hold in the unit from its own command, and only there (a definition made with the
    header would hold in every unit that reads it back)."""
    kept = [a for a in options
            if not (a.startswith(("-ffp-contract=", "-O", "-DCORVELANE_", "-UCORVELANE_"))
                    or (a.startswith("-W") and not a.startswith("-Wp,")))]
    # The last level given is the one clang takes.
    level = next((a for a in reversed(options) if a.startswith("-O")), None)
    return kept + ([] if level is None else ["-O2" if level == "-O3" else level])


def pch_for(directory, options, headers):
    """The path of clang's precompiled header for these options and headers, or None."""
    options = header_options(options)
    name = hashlib.sha256(json.dumps([version, directory, options, headers]).encode()).hexdigest()[:32]
    with pch_lock:
        if name not in pch_made:
            pch_made[name] = (threading.Lock(), [])
        lock, made = pch_made[name]
    with lock:
        if not made:
            os.makedirs(pch_folder, exist_ok=True)
            text = os.path.join(pch_folder, name + ".h")
            pch = os.path.join(pch_folder, name + ".pch")
            with open(text, "w", encoding="utf-8") as f:
                f.writelines('#include "%s"\n' % header for header in headers)
            # Instantiated once in the header, as CMake has clang make the build's own: the
            # standard headers' templates were otherwise instantiated again in every unit.
            command = ([a for a in options if a != "-fsyntax-only"]
                       + ["-fpch-instantiate-templates", "-x", "c++-header", text, "-o", pch])
            done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
            made.append(pch if done.returncode == 0 else None)
        return made[0]


def compile_unit(directory, arguments, source):
    """clang's status and errors for the unit."""
    options, headers = clang_arguments(arguments)
    # The source last: clang takes the options before it for the precompiled header too.
    options = [a for a in options if a != source]
    plain = options + [x for h in headers for x in ("-include", h)] + [source]
    pch = pch_for(directory, options, headers) if headers else None
    if pch:
        done = subprocess.run(options + ["-include-pch", pch, source], cwd=directory, capture_output=True, text=True)
        if done.returncode == 0:
            return 0, ""
    done = subprocess.run(plain, cwd=directory, capture_output=True, text=True)
    return done.returncode, done.stderr


def check(unit):
    directory, arguments, source, _ = unit
    wanted = key(unit)
    stamp = os.path.join(passed, wanted) if wanted else None
    if stamp and os.path.exists(stamp):
        # Used now: kept through the next clean-up.
        os.utime(stamp)
        return source, 0, "", False
    status, errors = compile_unit(directory, arguments, source)
    if status == 0 and stamp:
        open(stamp, "w", encoding="utf-8").close()
    return source, status, errors, True


failed = compiled = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    for source, status, errors, ran in pool.map(check, units):
        compiled += ran
        if status != 0:
            failed += 1
            print(f"clang 14 refuses {os.path.relpath(source, build)}:\n{errors}", flush=True)
# Passes unused for a month go: the folder holds only what recent builds still meet.
for name in os.listdir(passed):
    path = os.path.join(passed, name)
    try:
        if time.time() - os.stat(path).st_mtime > 30 * 24 * 3600:
            os.remove(path)
    except OSError:
        pass
print(f"{len(units)} units of the fuzz programs checked with clang 14 ({compiled} compiled, the others"
      f" unchanged since they passed), {failed} refused")
sys.exit(1 if failed else 0)
