# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the comparison scripts: `source "$root/bench/timing.sh"`.

# Best wall time of three runs of a command, in milliseconds; a failing command is named on
# stderr and counts 1 ms, so its ratio stands out.
best_ms() {
  local best=""
  for _ in 1 2 3; do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; echo 1; return; }
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
