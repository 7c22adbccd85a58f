#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Compiler and linker launcher that records each build step's CPU time: under load a step's
# wall time (Ninja's log) grows with everything else on the machine, its CPU time far less.
# Appends "user<TAB>system<TAB>wall<TAB>output" to .step-cpu.tsv in the build folder (Ninja runs
# every step there); scripts/build-times.sh reads it when present.
# Used by scripts/time-test-command.sh (STEP_CPU=1) or by hand:
#   cmake -B build -DCORVELANE_CCACHE=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/scripts/step-cpu.sh \
#     -DCMAKE_C_COMPILER_LAUNCHER=$PWD/scripts/step-cpu.sh -DCMAKE_CXX_LINKER_LAUNCHER=$PWD/scripts/step-cpu.sh
set -euo pipefail
output=""
previous=""
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then
    output="$argument"
  fi
  previous="$argument"
done
exec /usr/bin/time -a -o "$PWD/.step-cpu.tsv" -f "%U	%S	%e	${output:-?}" "$@"
