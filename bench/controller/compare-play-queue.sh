#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The play-queue benchmarks of one run, with their ratios: save and restore beside RapidJSON
# alone, a scattered delete with undo beside a plain vector, undo memory beside the queue's.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BUILD_DIR:-$root/build-bench}/bench/cvl_bench_controller"
"$bench" --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
b = {x["name"]: x for x in json.load(sys.stdin)["benchmarks"]}
def t(name): return b[name]["real_time"]
save, rj = t("QueueSaveRestore"), t("RapidJsonArrayWriteParse")
print(f"save+restore 100000: ours {save:.1f} ms, RapidJSON straight {rj:.1f} ms, ratio {save / rj:.2f}")
for ours, theirs, what in (("QueueSave", "RapidJsonArrayWrite", "save"), ("QueueRestore", "RapidJsonArrayParse", "restore")):
    print(f"  {what} alone: ours {t(ours):.1f} ms, RapidJSON {t(theirs):.1f} ms, ratio {t(ours) / t(theirs):.2f}")
de, ve = t("QueueDeleteScatteredWithUndo"), t("VectorEraseScattered")
print(f"delete 1000 of 100000 with shuffle and undo: ours {de:.1f} ms, plain vector {ve:.1f} ms, ratio {de / ve:.2f}")
m = [x for n, x in b.items() if n.startswith("QueueUndoMemory")][0]
q, u, r = m["queue_MiB"], m["undo_MiB"], m["undo_per_queue"]
print(f"memory of 100 undoable edits: queue {q:.1f} MiB, undo {u:.1f} MiB, ratio {r:.2f}")
m = [x for n, x in b.items() if n.startswith("RestoredQueueUndoMemory")][0]
q, u, r = m["queue_MiB"], m["undo_MiB"], m["undo_per_queue"]
print(f"the same for the queue read back from its saved text: queue {q:.1f} MiB, undo {u:.1f} MiB, ratio {r:.2f}")
'
