#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The audio layer under ThreadSanitizer, with the audio test files named on the command line
# (default: the stream rate-change loading tests), in a run of its own. The audio library and
# those test files are compiled again with -fsanitize=thread into build-tsan-audio/ (or
# $TSAN_DIR), by the compile commands of a configured build ($BUILD_DIR, default build/), and
# linked against that build's lower libraries as they are: their locks and threads are seen
# through the sanitizer's interceptors, their own memory is not watched. Any report fails the
# run. Extra gtest arguments after "--".
#   scripts/tsan-audio.sh [tests/audio/SomeTest.cpp ...] [-- --gtest_filter=...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${TSAN_DIR:-$root/build-tsan-audio}"
jobs="${JOBS:-2}"
tests=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  tests+=("$(cd "$(dirname "$1")" && pwd)/$(basename "$1")")
  shift
done
[ $# -gt 0 ] && shift
[ ${#tests[@]} -gt 0 ] || tests=("$root/tests/audio/StreamRateChangeTest.cpp")
[ -f "$build/compile_commands.json" ] || { echo "no configured build in $build (scripts/build.sh first)" >&2; exit 2; }
mkdir -p "$out"

# One command a line: the build's own, without the compiler cache and the precompiled header
# (built without the sanitizer), at -O1 with -fsanitize=thread, writing into $out.
python3 - "$build" "$out" "$root" "${tests[@]}" >"$out/commands.txt" <<'EOF'
import json, os, shlex, sys
build, out, root, tests = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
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
audio = [e for e in entries if "/cvl_audio.dir/" in e["command"]]
if not audio:
    sys.exit("the build has no audio library")
for e in audio:
    print(rewrite(e, e["file"], "audio_" + os.path.basename(e["file"]) + ".o"))
unit = next(e for e in entries if "/cvl_tests_audio.dir/" in e["command"])
for t in tests:
    print(rewrite(unit, t, "test_" + os.path.basename(t) + ".o"))
EOF
rm -f "$out"/*.o
tr '\n' '\0' <"$out/commands.txt" | xargs -0 -P "$jobs" -I{} bash -c '{}'

# The audio test program's link, with these objects in place of its own and the audio library's.
link="$(cd "$build" && ninja -t commands tests/cvl_tests_audio | grep -- '-o tests/cvl_tests_audio ' | tail -1)"
link="${link%%&& cd *}"
link="${link#: && }"
libraries="$(printf '%s\n' $link | grep -E '\.(a|so)(\.[0-9.]+)?$|^-l' | grep -v 'libcvl_audio\.a' | tr '\n' ' ')"
(cd "$build" && /usr/bin/c++ -fsanitize=thread -pthread -fuse-ld=lld "$out"/*.o -o "$out/audio-tsan-tests" $libraries)
# Any report fails the run.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$out/audio-tsan-tests" "$@"
