#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The audio layer under ThreadSanitizer, with the audio test files named on the command line
# (default: the stream rate-change loading tests), in a run of its own. The audio library and
# those test files are compiled again with -fsanitize=thread into build-tsan-audio/ (or
# $TSAN_DIR), by the compile commands of a configured build ($BUILD_DIR, default build/), and
# linked against that build's lower libraries as they are: their locks and threads are seen
# through the sanitizer's interceptors, their own memory is not watched. Any report fails the
# run. Extra gtest arguments after "--".
# $TSAN_MODULES names the libraries compiled again (default "audio"; e.g. "audio renderers" to
# watch a network output's threads too); the test files, all of one floor's tests/<floor>/,
# are linked into that floor's test program, the lower libraries taken from the build.
#   scripts/tsan-audio.sh [tests/audio/SomeTest.cpp ...] [-- --gtest_filter=...]
#   TSAN_MODULES="audio renderers" scripts/tsan-audio.sh tests/renderers/upnp/SomeTest.cpp
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${TSAN_DIR:-$root/build-tsan-audio}"
jobs="${JOBS:-2}"
read -r -a modules <<<"${TSAN_MODULES:-audio}"
tests=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  tests+=("$(cd "$(dirname "$1")" && pwd)/$(basename "$1")")
  shift
done
[ $# -gt 0 ] && shift
[ ${#tests[@]} -gt 0 ] || tests=("$root/tests/audio/StreamRateChangeTest.cpp")
# The floor whose test program the named files belong to.
floor=""
for t in "${tests[@]}"; do
  rel="${t#"$root"/tests/}"
  [ "$rel" != "$t" ] || { echo "$t is not under tests/" >&2; exit 2; }
  [ -z "$floor" ] || [ "$floor" = "${rel%%/*}" ] || { echo "the test files are of more than one floor" >&2; exit 2; }
  floor="${rel%%/*}"
done
[ -f "$build/compile_commands.json" ] || { echo "no configured build in $build (scripts/build.sh first)" >&2; exit 2; }
mkdir -p "$out"

# One command a line: the build's own, without the compiler cache and the precompiled header
# (built without the sanitizer), at -O1 with -fsanitize=thread, writing into $out.
python3 - "$build" "$out" "$floor" "${modules[*]}" "${tests[@]}" >"$out/commands.txt" <<'EOF'
import json, os, shlex, sys
build, out, floor, modules, tests = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].split(), sys.argv[5:]
entries = json.load(open(os.path.join(build, "compile_commands.json")))
def rewrite(entry, source, name):
    words = shlex.split(entry["command"])
    words = words[words.index(next(w for w in words if w.endswith("c++") or w.endswith("g++"))):]
    kept, skip = [], False
    for w in words:
        if skip:
            skip = False
            continue
        if w in ("-include", "-o", "-MF", "-MT", "-c"):
            skip = True
            continue
        # -Werror goes too: at -O1 GCC's flow analysis warns where the build's own level does
        # not (a vector filled lane by lane read as maybe uninitialised), and this build is for
        # the sanitizer's reports, not the warnings.
        if w in ("-MD", "-Winvalid-pch", "-Werror") or w.startswith("-O"):
            continue
        kept.append(w)
    kept += ["-O1", "-g", "-fsanitize=thread", "-c", source, "-o", os.path.join(out, name)]
    return "cd " + shlex.quote(entry["directory"]) + " && " + shlex.join(kept)
for module in modules:
    library = [e for e in entries if "/cvl_" + module + ".dir/" in e["command"]]
    if not library:
        sys.exit("the build has no " + module + " library")
    for e in library:
        print(rewrite(e, e["file"], module + "_" + os.path.basename(e["file"]) + ".o"))
unit = next((e for e in entries if "/cvl_tests_" + floor + ".dir/" in e["command"]), None)
if unit is None:
    sys.exit("the build has no " + floor + " test program")
for t in tests:
    print(rewrite(unit, t, "test_" + os.path.basename(t) + ".o"))
EOF
rm -f "$out"/*.o
tr '\n' '\0' <"$out/commands.txt" | xargs -0 -P "$jobs" -I{} bash -c '{}'

# The floor's test program's link, with these objects in place of its own and the rebuilt
# libraries'.
link="$(cd "$build" && ninja -t commands "tests/cvl_tests_$floor" | grep -- "-o tests/cvl_tests_$floor " | tail -1)"
link="${link%%&& cd *}"
link="${link#: && }"
rebuilt="$(printf 'libcvl_%s\\.a$|' "${modules[@]}")"
libraries="$(printf '%s\n' $link | grep -E '\.(a|so)(\.[0-9.]+)?$|^-l' | grep -Ev "${rebuilt%|}" | tr '\n' ' ')"
program="$out/$floor-tsan-tests"
(cd "$build" && /usr/bin/c++ -fsanitize=thread -pthread -fuse-ld=lld "$out"/*.o -o "$program" $libraries)
# Any report fails the run.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$program" "$@"
