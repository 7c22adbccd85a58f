#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The compiler launcher of a build through ccache (CMakeLists.txt sets it with ccache's
# settings in the environment): runs the compile through ccache and, for a precompiled header,
# writes beside it the checksum ccache hashes in place of the header's bytes into the key of
# every file that uses it (its pch_external_checksum setting).
# GCC never writes the same precompiled header twice, even from the same input in the same
# folder, so a header compiled in one checkout rather than taken from the cache made every file
# that uses it miss there. The checksum is of what the header is made from: the compiler, the
# command line and the preprocessed text, each with the source root (CCACHE_BASEDIR) written
# as ".", so that two checkouts of one commit agree and any change of an input changes it.
# Usage: cache-compile.sh CCACHE COMPILER ARGUMENTS...
set -uo pipefail
output=""
previous=""
for argument in "$@"; do
  [ "$previous" = "-o" ] && output="$argument"
  previous="$argument"
done
case "$output" in
  *.gch) ;;
  *) exec "$@" ;;
esac

# The header's compile names the header itself (-include), so ccache would hash the header
# left by the last build, or its checksum, into this compile's key: a key that changed with
# every rebuild. And a checksum left from an earlier header must never stand for a header this
# compile fails to write or writes from other input.
rm -f "$output" "$output.sum"
"$@" || exit $?

root="${CCACHE_BASEDIR:-$PWD}"
shift  # ccache
compiler="$1"
# The same compile, preprocessed to standard output, without its output and dependency file.
preprocess=()
skip=""
for argument in "$@"; do
  if [ -n "$skip" ]; then
    skip=""
    continue
  fi
  case "$argument" in
    -o | -MF | -MT | -MQ) skip=1 ;;
    -MD | -MMD | -c) ;;
    *) preprocess+=("$argument") ;;
  esac
done
relative() {
  local from="$1"
  awk -v from="$from" '{
    out = ""
    while ((at = index($0, from)) > 0) { out = out substr($0, 1, at - 1) "."; $0 = substr($0, at + length(from)) }
    print out $0
  }'
}
sum="$( {
  "$compiler" -v 2>&1
  printf '%s\n' "${preprocess[@]}"
  # A text that cannot be had makes a checksum no other compile gives.
  "${preprocess[@]}" -E -o - || echo "preprocessing failed: $$ $(date +%s%N)"
} | relative "$root" | sha256sum | cut -d' ' -f1)" || exit 1
printf '%s\n' "$sum" >"$output.sum.$$" && mv -f "$output.sum.$$" "$output.sum"
