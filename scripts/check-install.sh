#!/usr/bin/env bash
# Installs the build into a fresh prefix as the README's install step does, then starts the
# installed program there (its --version): it must find the analysis library it loads in the
# prefix, never in the build folder, and its resources beside it.
# Usage: check-install.sh BUILD
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
program="$prefix/bin/corvelane-forge"
[ -x "$program" ] || { echo "no program in $prefix/bin" >&2; exit 1; }
[ -d "$prefix/share/corvelane/strings/en" ] || { echo "no resources in $prefix/share/corvelane" >&2; exit 1; }
loaded="$(ldd "$program" | awk '$1 == "libVeriloxQuali.so.2" { print ($3 == "not" ? "not found" : $3) }')"
case "$loaded" in
  "$prefix"/*) ;;
  *) echo "the installed program loads the analysis library from '${loaded:-nowhere}', not from $prefix" >&2; exit 1 ;;
esac
version="$("$program" --version)"
case "$version" in
  "corvelane-forge "[0-9]*) ;;
  *) echo "the installed program answered --version with: $version" >&2; exit 1 ;;
esac
echo "installed into a fresh prefix; $version starts there with ${loaded#"$prefix"/}"
