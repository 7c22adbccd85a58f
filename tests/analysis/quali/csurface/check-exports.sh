#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The shared library's outside face: its SONAME, only the C and C++ runtimes as NEEDED, and
# only the class (with its statics, vtable and typeinfo) and the plain functions exported.
# Usage: check-exports.sh LIBRARY [--sanitized]   (a sanitizer build also needs its runtimes)
set -euo pipefail
lib="$1"
sanitized="${2:-}"
failures=0

soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != "libVeriloxQuali.so.2" ]; then
  echo "SONAME is '$soname', not libVeriloxQuali.so.2"; failures=$((failures + 1))
fi
case "$(readlink -f "$lib")" in
  *libVeriloxQuali.so.2.2.5) ;;
  *) echo "$(readlink -f "$lib") is not version 2.2.5"; failures=$((failures + 1)) ;;
esac

while read -r needed; do
  case "$needed" in
    libstdc++.so.6|libm.so.6|libgcc_s.so.1|libc.so.6) ;;
    libasan.so.*|libubsan.so.*) [ "$sanitized" = --sanitized ] || { echo "sanitizer runtime in a plain build: $needed"; failures=$((failures + 1)); } ;;
    *) echo "unexpected NEEDED entry: $needed"; failures=$((failures + 1)) ;;
  esac
done < <(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

count=0
while read -r symbol; do
  count=$((count + 1))
  case "$symbol" in
    "VeriloxQuali::"*|"vtable for VeriloxQuali"|"typeinfo for VeriloxQuali"|"typeinfo name for VeriloxQuali") ;;
    vxq*|getVeriloxVersion) ;;
    *) echo "exported but not part of the surface: $symbol"; failures=$((failures + 1)) ;;
  esac
done < <(nm -D --defined-only -C "$lib" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }')

for wanted in vxqCreateInstance vxqGetResultsInJson getVeriloxVersion "VeriloxQuali::create(" "typeinfo for VeriloxQuali"; do
  nm -D --defined-only -C "$lib" | grep -qF "$wanted" || { echo "missing export: $wanted"; failures=$((failures + 1)); }
done

if ((failures)); then
  echo "check-exports: $failures problem(s) in $lib"
  exit 1
fi
echo "check-exports: $count exported symbols, SONAME $soname, runtime libraries only"
