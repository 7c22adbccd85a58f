#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the README as a newcomer on a truly fresh Debian 12 root: a root made by
# `mmdebstrap --variant=apt bookworm` (nothing but apt and the essential packages), entered as
# the root of a mount namespace of its own. There root runs the README's first "Getting it" line and makes a plain user, the
# desktop's: the user clones this checkout and runs scripts/check-readme-commands.sh, which
# types every README line as that user and hands the lines marked "# as root" to a root shell
# of this script (a pair of FIFOs): the package list installed as root, the run command started
# and stopped with Ctrl-C by the user, the files played (to ALSA's file plugin, then to the
# sink of the user's own PulseAudio, which root installed as a desktop has it), the headless
# lines typed into dbus-run-session, the install and the Debian package installed by root and
# started by the user, and last the test command, as root at a terminal. Its output ends with
# the test command's summary; the log and the times are kept in the work folder it names.
#
# Run by hand as root, before each release (it mounts /proc, /sys, /dev and /run inside the
# root; /tmp stays on the root's file system, as Debian 12 keeps it); it downloads about 600
# packages from Debian's mirror and builds from nothing, so it takes most of an hour on three
# cores and is not part of the test command (the tests check the same paths on this machine:
# InstallDepsAsUser, DesktopUserSound, ReadmeHeadlessDriving).
# Usage: check-fresh-root.sh [REV]      JOBS=n build jobs (default 3); KEEP=1 keeps the root;
#   ROOT=FOLDER runs again in a root kept before (what it installed stays: quicker, not fresh)
set -euo pipefail
source_root="$(cd "$(dirname "$0")/.." && pwd)"
rev="$(git -C "$source_root" rev-parse "${1:-HEAD}")"
jobs="${JOBS:-3}"
[ "$(id -u)" = 0 ] || { echo "run it as root: it makes and enters a Debian root" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { apt-get update -qq && apt-get install -y -qq mmdebstrap; }
if [ -n "${ROOT:-}" ]; then
  root="$(cd "$ROOT" && pwd)"
  work="$(dirname "$root")"
  KEEP=1
  rm -rf "$work/source" "$root/root/corvelane-forge"
else
  work="$(mktemp -d /var/tmp/fresh-root.XXXXXX)"
  root="$work/root"
fi
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  if [ "${KEEP:-0}" = 1 ]; then echo "kept: $work"; else rm -rf "$root" "$work/source"; fi
}
trap cleanup EXIT
mount_in() {
  mkdir -p "$root/$2"
  mount "${@:3}" "$1" "$root/$2"
  mounted+=("$root/$2")
}

if [ -z "${ROOT:-}" ]; then
  echo "== mmdebstrap --variant=apt bookworm $root"
  mmdebstrap --variant=apt bookworm "$root" >"$work/mmdebstrap.log" 2>&1 || { tail -n 30 "$work/mmdebstrap.log" >&2; exit 1; }
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q --no-hardlinks "$source_root" "$work/source"
git -C "$work/source" checkout -q "$rev"
# The root is a mount of its own, as a machine's root is: namespaces the tests make can then
# mark it private.
mount --bind "$root" "$root"
mounted+=("$root")
mount_in proc proc -t proc
mount_in sysfs sys -t sysfs
mount_in /dev dev --rbind
mount_in devpts dev/pts -t devpts
mount_in tmpfs dev/shm -t tmpfs
mount_in tmpfs run -t tmpfs
mount_in "$work/source" mnt/source --bind -o ro

# Enters the root as a machine's own root: in a mount namespace of its own whose root it is
# (pivot_root), not through chroot, since the kernel gives a chrooted process no user namespace,
# which the tests make as a user without privileges.
enter_root() {
  unshare --mount --propagation private -- sh -c 'cd "$1" && mkdir -p .host-root && pivot_root . .host-root &&
    cd / && umount -l /.host-root && rmdir /.host-root && shift && exec "$@"' sh "$@"
}
# What root types in the fresh root (JOBS comes from the environment it is given).
cat >"$root/root/newcomer.sh" <<'SCRIPT'
set -euo pipefail
cd /root
echo "== the README's first \"Getting it\" line, as root"
apt-get update && apt-get install -y git
# The check's own tools, which no README line uses: sox makes the files the README plays, dbus
# gives the lines that drive a running copy the session bus a desktop has, gdbus waits for the
# player on it, passwd makes the user; and what a desktop has: its user's sound server.
apt-get install -y --no-install-recommends sox dbus libglib2.0-bin passwd pulseaudio pulseaudio-utils >/dev/null
id newcomer >/dev/null 2>&1 || useradd -m -s /bin/bash newcomer
# Root's side of the lines marked "# as root": one line at a time, in the folder the user
# names, its output where the user reads it.
runner=/run/readme-root
rm -rf "$runner" && mkdir -m 755 "$runner" && mkfifo -m 622 "$runner/requests" && mkfifo -m 644 "$runner/answers"
(
  while IFS=$'\t' read -r folder line <"$runner/requests"; do
    echo "   (as root: $line)"
    status=0
    (cd "$folder" && bash -c "$line") >"$runner/out" 2>&1 </dev/null || status=$?
    chmod 644 "$runner/out"
    echo "$status" >"$runner/answers"
  done
) &
served=$!
start=$(date +%s)
status=0
runuser -u newcomer -- env -i HOME=/home/newcomer TERM=xterm LANG=C.UTF-8 PATH="$PATH" JOBS="$JOBS" \
  bash /root/newcomer-user.sh || status=$?
kill "$served" 2>/dev/null || true
[ "$status" = 0 ] || exit "$status"
echo "== every README command worked, as the user and as root, in $(( ($(date +%s) - start) / 60 )) minutes at JOBS=$JOBS"
SCRIPT
# What the user newcomer types.
cat >"$root/root/newcomer-user.sh" <<'SCRIPT'
set -euo pipefail
cd ~
echo "== the README's other \"Getting it\" lines, as the user newcomer, this checkout as the repository"
rm -rf corvelane-forge
# The checkout stands for the repository a user clones; it belongs to root.
git config --global --add safe.directory /mnt/source
git config --global --add safe.directory /mnt/source/.git
git clone /mnt/source corvelane-forge
cd corvelane-forge
FRESH_ROOT=1 README_ROOT_RUNNER=/run/readme-root scripts/check-readme-commands.sh
SCRIPT
chmod 755 "$root/root"
chmod 644 "$root/root/newcomer-user.sh"
echo "== the README in the fresh root (its log: $work/newcomer.log)"
status=0
enter_root "$root" /usr/bin/env -i HOME=/root TERM=xterm LANG=C.UTF-8 JOBS="$jobs" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash /root/newcomer.sh 2>&1 |
  tee "$work/newcomer.log" || status=$?
exit "$status"
