#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Holds scripts/install-deps.sh's two lists to what the program uses, from the files of a
# finished build in BUILD (the test build):
#   - no package is in both lists;
#   - every file the program's build and the program use belongs to a package the run list
#     brings (the packages named and what they depend on): the shared objects `ldd` finds for
#     the program and the analysis library, the system headers the program's objects were
#     compiled from, the build's tools, and every system path a configure of the program alone
#     (tests and benchmarks off) records, and what the program calls while it runs (every
#     program the code spawns, the Avahi daemon, the certificate bundle, the interface's font),
#     and every command the README's user lines run after the run command (its lines indented
#     by four blanks, up to "## Tests and benchmarks"), so a newcomer needs no other install;
#   - every package of the run list owns such a file, or directly depends on one that does.
# Owners come from `dpkg -S`, dependencies from `apt-cache depends` over installed packages.
# Usage: check-run-packages.sh SOURCE_ROOT BUILD
set -euo pipefail
root="$1"
build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "$*" >&2
  failed=1
}

"$root/scripts/install-deps.sh" --print run | sort -u >"$work/run"
"$root/scripts/install-deps.sh" --print test | sort -u >"$work/test"
[ -s "$work/run" ] && [ -s "$work/test" ] || { echo "install-deps.sh --print gave an empty list" >&2; exit 1; }
while read -r p; do fail "$p is in both the run list and the test list"; done < <(comm -12 "$work/run" "$work/test")
# One query for the whole list: a dpkg-query a package cost more than the rest of this check.
# shellcheck disable=SC2046
dpkg-query -W -f='${Package}\t${Status}\n' $(cat "$work/run") 2>/dev/null >"$work/run-status" || true
while read -r p; do
  fail "$p (run list) is not installed"
done < <(awk -F'\t' 'NR == FNR { if ($2 == "install ok installed") installed[$1] = 1; next }
                     !($1 in installed)' "$work/run-status" "$work/run")

# What the run list brings: its packages and everything they depend on, as installed. apt reads
# the installed packages alone (dpkg's status, no repository lists, its cache built in memory and
# never written): building its cache from every list of the repositories was most of the query's
# 0.65 CPU-s, and a walk through that cache also went through alternatives that are not installed
# (libavcodec-extra59 for libavcodec59) to the installed packages those alone depend on.
mkdir -p "$work/apt-lists/partial"
# shellcheck disable=SC2046
apt-cache -o Dir::State::Lists="$work/apt-lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= \
  depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $(cat "$work/run") 2>/dev/null |
  sed '/^[ <]/d' | sed 's/:.*//' | sort -u >"$work/closure"
# The essential packages are on every Debian root, even the smallest (grep, sed, coreutils).
dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" { print $1 }' >>"$work/closure"
sort -u -o "$work/closure" "$work/closure"

# The system files used, one path a line.
program="$build/app/corvelane-forge"
analysis="$build/analysis/libVeriloxQuali.so.2"
# The modules the program loads at their first use, with libvips, FFmpeg and poppler.
modules=("$build/platform/vips/libcorvelane-pictures.so" "$build/platform/ffmpeg/libcorvelane-ffmpeg.so"
  "$build/ui/booklet/libcorvelane-pdf.so")
[ -x "$program" ] && [ -e "$analysis" ] || { echo "no program or analysis library in $build" >&2; exit 1; }
for module in "${modules[@]}"; do [ -e "$module" ] || { echo "no module $module" >&2; exit 1; }; done
for binary in "$program" "$analysis" "${modules[@]}"; do
  ldd "$binary" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'
done | sed "\#^$build/#d" | sort -u >"$work/libraries"
[ -s "$work/libraries" ] || fail "ldd found no shared object of the program"
# Headers of every object outside the tests, benchmarks and fuzz programs.
ninja -C "$build" -t deps 2>/dev/null | awk '
  /^[^ ]/ { keep = ($1 !~ /^(tests|bench|fuzz)\//) }
  keep && $1 ~ /^\/usr\// { print $1 }' | sort -u >"$work/headers"
[ -s "$work/headers" ] || fail "the build in $build records no header of the program's objects"
# The build's tools, through their links (c++ -> alternatives -> g++ -> g++-12).
tool_paths() {
  local path="$1"
  while [ -n "$path" ]; do
    echo "$path"
    local next
    next="$(readlink "$path" || true)"
    [ -n "$next" ] || break
    case "$next" in /*) path="$next" ;; *) path="$(realpath -sm "$(dirname "$path")/$next")" ;; esac
  done
}
for key in CMAKE_CXX_COMPILER CMAKE_C_COMPILER CMAKE_MAKE_PROGRAM PKG_CONFIG_EXECUTABLE Protobuf_PROTOC_EXECUTABLE CMAKE_COMMAND CCACHE_PROGRAM; do
  value="$(sed -n "s/^$key:[A-Z]*=//p" "$build/CMakeCache.txt")"
  [ -n "$value" ] && [ "${value%-NOTFOUND}" = "$value" ] || { fail "$key is not in $build/CMakeCache.txt"; continue; }
  tool_paths "$value"
done | sort -u >"$work/tools"
# The linker the build chose.
if grep -q '^CORVELANE_HAVE_LLD:INTERNAL=1$' "$build/CMakeCache.txt"; then
  tool_paths "$(command -v ld.lld)" >>"$work/tools"
fi

# What the program calls while it runs: every program its code spawns by name (the first
# word given to spawnProgram), the daemon that announces the remote API, and the certificate
# bundle libcurl reads (/etc/ssl/certs/ca-certificates.crt, which no package owns: it is made by
# ca-certificates' update-ca-certificates).
floors="$(grep -E '^[a-z]+$' "$root/cmake/layers.txt")"
# shellcheck disable=SC2086
spawned="$(cd "$root" && grep -rhoE 'spawnProgram\(\{"[^"]+"' $floors 2>/dev/null | sed 's/.*"\(.*\)"/\1/' | sort -u)"
[ -n "$spawned" ] || fail "found no program that the code spawns (spawnProgram calls) in $floors"
for name in $spawned; do
  path="$(command -v "$name" || true)"
  [ -n "$path" ] || { fail "$name, which the program spawns, is not installed: no package list brings it"; continue; }
  tool_paths "$path"
done >"$work/runtime"
for path in /usr/sbin/avahi-daemon /usr/sbin/update-ca-certificates; do
  [ -e "$path" ] && echo "$path" || fail "$path, which the program relies on while it runs, is missing"
done >>"$work/runtime"
# The interface's font, which fontconfig finds for the program.
font="$(fc-match -f '%{file}' 'Inter:style=Regular' 2>/dev/null || true)"
case "$font" in */inter/*) echo "$font" >>"$work/runtime" ;; *) fail "fontconfig finds no Inter font (found: ${font:-nothing})" ;; esac
# The commands of the README's user lines (indented by four blanks or more, inside a list
# too): each word that starts a command (at the line's
# start, or after a pipe, a ';', '&&', '||' or '$(') and names a program on the PATH; the
# project's own scripts and the installed program are not looked up.
readme_commands="$(awk '/^## Tests and benchmarks/ { exit }
                        /^    +[^ ]/ && after_run { sub(/^ +/, ""); print }
                        /^    .*scripts\/run\.sh/ { after_run = 1 }' "$root/README.md" |
  sed 's/#.*//; s/\$(/\n/g; s/&&/\n/g; s/||/\n/g; s/[|;]/\n/g' |
  sed 's/^ *//; s/^\([A-Za-z_][A-Za-z0-9_]*=[^ ]* *\)*//' | awk '{ print $1 }' |
  grep -E '^[a-z][a-z0-9.+-]*$' | sort -u)"
[ -n "$readme_commands" ] || fail "found no command in the README's user lines"
for name in $readme_commands; do
  [ "$(type -t "$name" 2>/dev/null)" = file ] || continue
  # The installed program is the project's own; apt-get installs what a line names itself.
  case "$name" in corvelane-forge | apt-get) continue ;; esac
  path="$(command -v "$name")"
  tool_paths "$path"
done >>"$work/runtime"

# A configure of the program alone: the package configurations it loaded (its cache's
# "<name>_DIR" entries) and the libraries its pkg-config modules link ("pkgcfg_lib_..."),
# which the build needs even where the program's code never includes their headers. Optional
# finds (xmllint, GLU) prove nothing and are left out. What BUILD's configure, by the same
# CMake on the same system, learnt without finding a package is put in its cache first rather
# than asked again: the compiler's identification and tools, the checks that compile a probe
# (threads, atomics, LLD), and pkg-config's answers for each module, twenty runs of it a
# module and most of this configure's time. This configure still looks the libraries up from
# those answers, for the modules the program alone asks for only.
compiler="$build/CMakeFiles/$(cmake --version | sed -n 's/^cmake version //p')"
mkdir -p "$work/run-build/CMakeFiles"
seed() { grep -E "$1" "$build/CMakeCache.txt" >>"$work/run-build/CMakeCache.txt" || true; }
if [ -f "$compiler/CMakeCXXCompiler.cmake" ] && [ -f "$compiler/CMakeCCompiler.cmake" ]; then
  cp -r "$compiler" "$work/run-build/CMakeFiles/"
  seed '^CMAKE_(PLATFORM_INFO_INITIALIZED|EXECUTABLE_FORMAT|UNAME):INTERNAL='
  seed '^CMAKE_(C_COMPILER|CXX_COMPILER|C_COMPILER_AR|CXX_COMPILER_AR|C_COMPILER_RANLIB|CXX_COMPILER_RANLIB|ADDR2LINE|AR|DLLTOOL|LINKER|NM|OBJCOPY|OBJDUMP|RANLIB|READELF|STRIP)(-ADVANCED)?:'
fi
seed '^(CMAKE_HAVE_LIBC_PTHREAD|HAVE_STDATOMIC|CORVELANE_HAVE_LLD):INTERNAL='
modules="$(sed -n 's/^__pkg_config_checked_\([A-Za-z0-9_]*\):INTERNAL=.*/\1/p' "$build/CMakeCache.txt" | paste -sd '|')"
[ -z "$modules" ] || seed "^(__pkg_config_(checked|arguments)_($modules)|($modules)_[A-Za-z0-9_.+-]*):INTERNAL="
cmake -S "$root" -B "$work/run-build" -G Ninja -DCORVELANE_BUILD_TESTS=OFF -DCORVELANE_BUILD_BENCH=OFF \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "the program alone does not configure"; }
grep -E '^([A-Za-z0-9_]+_DIR:PATH|pkgcfg_lib_[A-Za-z0-9_]+:FILEPATH)=/' "$work/run-build/CMakeCache.txt" |
  sed 's/^[^=]*=//' | tr ';' '\n' | sed -n '\#^/usr/local/#d; \#^/usr/#p' | sort -u >"$work/configured"

# "PATH OWNER,OWNER..." for each path read (a directory may have several owners; a path
# nobody owns gets none). One dpkg call for all, then one for those registered under the
# other spelling of a merged /usr (/lib/... for /usr/lib/... and back).
dpkg_owners() {
  { xargs -r dpkg -S 2>/dev/null || true; } | sed '/^diversion by/d' |
    awk '{ i = index($0, ": "); n = split(substr($0, 1, i - 1), p, ", "); o = ""
           for (k = 1; k <= n; k++) { sub(/:.*/, "", p[k]); o = o (o ? "," : "") p[k] }
           print substr($0, i + 2), o }'
}
owners_of_each() {
  local paths="$work/owners-in" found="$work/owners-found"
  cat >"$paths"
  dpkg_owners <"$paths" | sort -u >"$found"
  awk 'NR == FNR { seen[$1] = 1; next } !($1 in seen)' "$found" "$paths" |
    sed -n 's#^/usr\(/\(lib\|bin\|sbin\)/.*\)#\1 &#p; s#^\(/\(lib\|bin\|sbin\)/.*\)#/usr\1 \1#p' >"$work/owners-other"
  awk '{ print $1 }' "$work/owners-other" | dpkg_owners |
    awk 'NR == FNR { back[$1] = $2; next } ($1 in back) { print back[$1], $2 }' "$work/owners-other" - >>"$found"
  awk 'NR == FNR { o[$1] = $2; next } { print $1, ($1 in o ? o[$1] : "") }' "$found" "$paths"
}

# Every file used belongs to the run list's closure.
cat "$work/libraries" "$work/tools" "$work/headers" "$work/configured" "$work/runtime" | owners_of_each >"$work/file-owners"
# One pass over all of them (a grep per path and owner cost seconds over the headers).
awk 'NR == FNR { brought[$1] = 1; next }
     $2 != "" { n = split($2, owner, ","); reached = 0
                for (k = 1; k <= n; k++) if (owner[k] in brought) { reached = 1; break }
                if (!reached) print $1 " belongs to " $2 ", which the run list does not bring" }' \
  "$work/closure" "$work/file-owners" >"$work/unreached"
while read -r line; do fail "$line"; done <"$work/unreached"
while read -r path list; do
  # The tools' links through the alternatives system belong to no package; their targets do.
  [ -n "$list" ] || [ -L "$path" ] || fail "$path, which the program uses, belongs to no package"
done <"$work/file-owners"

# Every package of the run list owns a file used, or is a package of nothing but its
# documentation (libboost-dev, which names the Boost version) one of whose dependencies does.
while read -r path list; do [ -d "$path" ] || echo "$list"; done <"$work/file-owners" | tr ',' '\n' |
  sed '/^$/d' | sort -u >"$work/used"
# (Both lists sorted by the same sort: comm gives the run list's packages that are not used.)
while read -r p; do
  files="$(dpkg-query -L "$p" 2>/dev/null | while read -r file; do [ -d "$file" ] || echo "$file"; done)"
  if [ -z "$(sed '\#^/usr/share/doc/#d' <<<"$files")" ]; then
    depends="$(dpkg-query -W -f='${Depends}' "$p" 2>/dev/null | tr ',|' '\n\n' | sed 's/^ *//; s/[ :(].*//' | sort -u)"
    if [ -n "$depends" ] && grep -qxF -f <(echo "$depends") "$work/used"; then continue; fi
  fi
  fail "$p is in the run list, but neither the build nor the program uses a file of it"
done < <(comm -23 "$work/run" "$work/used")

if [ "$failed" = 0 ]; then
  echo "run list: $(wc -l <"$work/run") packages, all used; $(wc -l <"$work/libraries") shared objects," \
    "$(wc -l <"$work/headers") headers, $(wc -l <"$work/tools") tool paths, $(wc -l <"$work/configured")" \
    "configured files and $(wc -l <"$work/runtime") programs and files called at run time ($spawned spawned)," \
    "all from it;" \
    "$(wc -l <"$work/test") test packages, none of them in it"
fi
exit "$failed"
