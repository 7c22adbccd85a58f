#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the part of resources/CREDITS that lists every Debian source package whose shared
# objects the program and its modules load, directly or through another library, each with the
# licence its Debian copyright file gives for the package as a whole. The list is made from the
# built binaries' dependencies (ldd), so it names what a user's machine really loads. A source
# package the hand-written part above it already names (its line ends in "(Debian: NAME)", with
# the licence of the libraries the program uses, which may differ from the package's as a
# whole: FFmpeg as Debian builds it, util-linux's libraries) is left out, so each is said once.
#   generate-credits.sh SOURCE_ROOT BUILD           rewrites the part in place
#   generate-credits.sh --check SOURCE_ROOT BUILD   fails when the committed part is not current
set -euo pipefail
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
root="$1"
build="$(cd "$2" && pwd)"
credits="$root/resources/CREDITS"
begin="Loaded with them, the other Debian source packages (made by scripts/generate-credits.sh):"
end="(end of the generated list)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

binaries=("$build/app/corvelane-forge" "$build/analysis/libVeriloxQuali.so.2"
  "$build/platform/vips/libcorvelane-pictures.so" "$build/platform/ffmpeg/libcorvelane-ffmpeg.so"
  "$build/ui/booklet/libcorvelane-pdf.so" "$build/ui/web/libcorvelane-web-signin.so")
for binary in "${binaries[@]}"; do
  [ -e "$binary" ] || { echo "no $binary: build first" >&2; exit 1; }
  ldd "$binary" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'
done | sed "\#^$build/#d" | sort -u >"$work/libraries"
[ -s "$work/libraries" ] || { echo "ldd found no shared object" >&2; exit 1; }

# The owner of each file, under either spelling of a merged /usr: one dpkg call for every
# spelling of every file (a call each took a minute).
while read -r library; do
  real="$(readlink -f "$library")"
  printf '%s\t%s\n' "$library" "$real"
  printf '%s\t%s\n' "$library" "${real#/usr}"
  printf '%s\t%s\n' "$library" "/usr$real"
done <"$work/libraries" >"$work/spellings"
cut -f2 "$work/spellings" | sort -u | { xargs -r dpkg -S 2>/dev/null || true; } | sed '/^diversion by/d' |
  awk '{ i = index($0, ": "); owner = substr($0, 1, i - 1); sub(/[:,].*/, "", owner); print substr($0, i + 2) "\t" owner }' \
  >"$work/owners"
awk -F'\t' 'NR == FNR { owner[$1] = $2; next } !($1 in found) && ($2 in owner) { found[$1] = 1; print owner[$2] }' \
  "$work/owners" "$work/spellings" | sort -u >"$work/packages"

# The licence of the whole package: the "Files: *" stanza of a machine-readable copyright file.
licence_of() {
  local file="/usr/share/doc/$1/copyright"
  [ -f "$file" ] || return 0
  awk 'NR == 1 && !/^Format:/ { exit }
       /^Files: *\*[ \t]*$/ { star = 1; next }
       /^Files:/ { star = 0 }
       star && /^License:/ { sub(/^License: */, ""); print; exit }' "$file"
}
dpkg-query -W -f='${Package}\t${source:Package}\n' $(cat "$work/packages") >"$work/sources"
while IFS=$'\t' read -r package source; do
  printf '%s\t%s\n' "$source" "$(licence_of "$package")"
done <"$work/sources" | sort -t$'\t' -k1,1 -k2,2r |
  awk -F'\t' '!seen[$1]++ { print $1 " - " ($2 == "" ? "see its copyright file" : $2) }' >"$work/list"
[ -s "$work/list" ] || { echo "no package owns the loaded libraries" >&2; exit 1; }

# The source packages the hand-written part names; each must be a package of this machine.
awk -v begin="$begin" '$0 == begin { exit }
    { while (match($0, /\(Debian: [^)]*\)/)) { print substr($0, RSTART + 9, RLENGTH - 10); $0 = substr($0, RSTART + RLENGTH) } }' \
  "$credits" | sort -u >"$work/described"
dpkg-query -W -f='${source:Package}\n' | sort -u >"$work/installed-sources"
while read -r source; do
  grep -qxF "$source" "$work/installed-sources" || { echo "resources/CREDITS names the Debian source package $source, which no installed package comes from" >&2; exit 1; }
done <"$work/described"
awk 'NR == FNR { described[$1] = 1; next } !($1 in described)' "$work/described" "$work/list" >"$work/others"
mv "$work/others" "$work/list"

{
  awk -v begin="$begin" '$0 == begin { exit } { print }' "$credits"
  echo "$begin"
  cat "$work/list"
  echo "$end"
  awk -v end="$end" 'found { print } $0 == end { found = 1 }' "$credits"
} >"$work/credits"

if [ "$check" = 1 ]; then
  if ! diff -u "$credits" "$work/credits" >"$work/diff"; then
    cat "$work/diff" >&2
    echo "resources/CREDITS does not list what the program loads: run scripts/generate-credits.sh $root BUILD" >&2
    exit 1
  fi
  echo "resources/CREDITS lists the $(wc -l <"$work/list") source packages the program loads"
else
  cp "$work/credits" "$credits"
fi
