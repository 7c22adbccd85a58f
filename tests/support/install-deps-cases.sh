#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The run command and the package installer started by a user who is not root, on a machine
# without sudo, with a package of the run list missing: each must end with status 1 and say
# which packages are missing and the line to run as root, before building anything. The
# package is made missing through a copy of dpkg's database without it (DPKG_ADMINDIR); sudo is
# left off the PATH. As root the scripts run as nobody. Usage: SOURCE_ROOT
set -uo pipefail
root="${1:?source root}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0

# The scripts in a checkout of their own that nobody may read (the build folder stays empty).
mkdir -p "$work/checkout/scripts"
cp "$root/scripts/run.sh" "$root/scripts/install-deps.sh" "$work/checkout/scripts/"
missing="$("$root/scripts/install-deps.sh" --print run | grep -xm1 curl)"
[ "$missing" = curl ] || { echo "curl is no longer in the run list: pick another package here"; exit 1; }
mkdir -p "$work/admin/updates"
awk -v name="$missing" 'BEGIN { RS = ""; ORS = "\n\n" } $0 !~ ("(^|\n)Package: " name "\n") { print }' \
  /var/lib/dpkg/status >"$work/admin/status"
# Every command of the machine but sudo.
# The first of a name wins, as on the PATH; one ln for them all (a basename and an ln a command
# made this the costliest entry but one of its kind: some 5,000 programs started).
mkdir -p "$work/bin"
declare -A linked=([sudo]=1)
targets=()
for dir in /usr/local/bin /usr/bin /bin /usr/sbin /sbin; do
  for command in "$dir"/*; do
    [ -e "$command" ] || [ -L "$command" ] || continue
    name="${command##*/}"
    [ -n "${linked[$name]:-}" ] && continue
    linked[$name]=1
    targets+=("$command")
  done
done
ln -s -t "$work/bin" -- "${targets[@]}"
chmod -R a+rX "$work"
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)

for command in "scripts/run.sh" "scripts/install-deps.sh run"; do
  # shellcheck disable=SC2086
  output="$(cd "$work/checkout" && env -i PATH="$work/bin" HOME="$work" DPKG_ADMINDIR="$work/admin" \
    "${as_user[@]}" $command 2>&1 </dev/null)"
  status=$?
  expected_line="    $work/checkout/scripts/install-deps.sh run"
  if [ "$status" != 1 ]; then
    echo "FAILED: $command as a user without sudo: status $status, expected 1"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  elif ! grep -q "These packages are missing: .*\b$missing\b" <<<"$output" || ! grep -qxF -- "$expected_line" <<<"$output"; then
    echo "FAILED: $command does not name the missing $missing and the line to run as root ($expected_line):"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  elif [ -e "$work/checkout/build" ]; then
    echo "FAILED: $command started a build before the packages were there"
    failures=$((failures + 1))
  else
    echo "ok: $command says what to run as root"
  fi
done
[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
