#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a fresh prefix as the README's install step does, then starts the
# installed program there (its --version): it must find the analysis library it loads in the
# prefix, never in the build folder, its resources beside it and the picture, FFmpeg and PDF
# modules it loads at their first use in its library folder.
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
# The modules loaded at their first use, where the program looks for them: its library
# folder's corvelane/.
for name in libcorvelane-pictures.so libcorvelane-ffmpeg.so libcorvelane-pdf.so; do
  module="$(find "$prefix" -path "*/corvelane/$name" -print -quit)"
  [ -n "$module" ] || { echo "no $name installed in $prefix" >&2; exit 1; }
  if ldd "$module" | grep -q 'not found'; then
    echo "the installed $name misses libraries: $(ldd "$module" | grep 'not found')" >&2; exit 1
  fi
done
# The manual page, made from --help and installed compressed: every option and variable of the
# help text has its entry.
[ -f "$prefix/share/man/man1/corvelane-forge.1.gz" ] || { echo "no manual page at $prefix/share/man/man1/corvelane-forge.1.gz" >&2; exit 1; }
manual="$prefix/corvelane-forge.1"
gzip -dc "$prefix/share/man/man1/corvelane-forge.1.gz" >"$manual" || { echo "the manual page is not gzip-compressed" >&2; exit 1; }
warnings="$(groff -man -Tutf8 -ww -z "$manual" 2>&1)"
[ -z "$warnings" ] || { echo "the manual page does not read cleanly: $warnings" >&2; exit 1; }
page="$(groff -man -Tascii -P-cbou "$manual" 2>/dev/null)"
for name in $("$program" --help | awk '/^(Options|Environment):$/ { list = 1; next } list && /^  [^ ]/ { print $1 }' | tr -d ,); do
  grep -qF -- "$name" <<<"$page" || { echo "the manual page has no entry for $name" >&2; exit 1; }
done
for file in LICENSE CREDITS copyright README.md.gz; do
  [ -s "$prefix/share/doc/corvelane-forge/$file" ] || { echo "no $file in $prefix/share/doc/corvelane-forge" >&2; exit 1; }
done
# The licences' texts the copyright file names, with Inter's notice.
"$(dirname "$0")/check-licences-shipped.sh" "$prefix/share/doc/corvelane-forge" >/dev/null
version="$("$program" --version)"
case "$version" in
  "corvelane-forge "[0-9]*) ;;
  *) echo "the installed program answered --version with: $version" >&2; exit 1 ;;
esac
echo "installed into a fresh prefix; $version starts there with ${loaded#"$prefix"/}"
