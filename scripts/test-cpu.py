#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs every CTest entry of a build folder and reports the CPU seconds each one spends.

CTest reports wall time only, and on a loaded machine the wall time of a test says more about the
load than about the test. The CPU seconds (user + system, of the test program and every program it
started and waited for) are what a test costs wherever it runs, so this is the list to cut from.

Usage: scripts/test-cpu.py [BUILD_DIR] [--jobs N] [--count N] [--regex RE] [--label L] [--tsv FILE]
  --jobs   entries run at once (default 4, as the test command at JOBS=2)
  --count  how many of the costliest entries to print (default 30)
  --regex  only the entries whose name matches (as ctest -R)
  --label  only the entries of one label (a test program, as ctest -L)
  --tsv    also write every entry's figures, tab-separated, to FILE
  --apart  run each suite of an entry that holds several (--gtest_filter=A.*:B.*) in a process
           of its own, as a build without shared entries would: the cost of the process starts
Prints the costliest entries, the CPU seconds per label, and the totals; exits 1 if an entry failed.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import threading
import time


def entries(build, regex, label, apart=False):
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    for test in json.loads(listing)["tests"]:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        labels = properties.get("LABELS", [])
        if regex and not re.search(regex, test["name"]):
            continue
        if label and label not in labels:
            continue
        if properties.get("DISABLED"):
            continue
        commands = [test["command"]]
        filters = [a for a in test["command"] if a.startswith("--gtest_filter=")]
        if apart and filters and ":" in filters[0]:
            at = test["command"].index(filters[0])
            commands = [test["command"][:at] + ["--gtest_filter=" + one] + test["command"][at + 1:]
                        for one in filters[0][len("--gtest_filter="):].split(":")]
        for command in commands:
            yield {
                "name": test["name"] if len(commands) == 1 else
                        next(a for a in command if a.startswith("--gtest_filter="))[len("--gtest_filter="):],
                "command": command,
                "cwd": properties.get("WORKING_DIRECTORY", build),
                "env": properties.get("ENVIRONMENT", []),
                "label": labels[0] if labels else "-",
                "timeout": properties.get("TIMEOUT", 1500),
            }


def run(entry):
    env = dict(os.environ)
    for assignment in entry["env"]:
        key, _, value = assignment.partition("=")
        env[key] = value
    start = time.monotonic()
    process = subprocess.Popen(entry["command"], cwd=entry["cwd"], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    timer = threading.Timer(entry["timeout"], process.kill)
    timer.start()
    # wait4's usage counts the program and every descendant it waited for.
    _, status, usage = os.wait4(process.pid, 0)
    timer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    entry["wall"] = time.monotonic() - start
    entry["user"] = usage.ru_utime
    entry["system"] = usage.ru_stime
    entry["cpu"] = usage.ru_utime + usage.ru_stime
    entry["status"] = process.returncode
    return entry


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.environ.get("BUILD_DIR", "build"))
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--count", type=int, default=30)
    parser.add_argument("--regex")
    parser.add_argument("--label")
    parser.add_argument("--tsv")
    parser.add_argument("--apart", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    # The costliest first (by the COST-free order CTest would use: as listed), so that a long one
    # does not start last; the figures do not depend on the order.
    todo = list(entries(build, args.regex, args.label, args.apart))
    done = []
    lock = threading.Lock()

    def worker():
        while True:
            with lock:
                if not todo:
                    return
                entry = todo.pop(0)
            result = run(entry)
            with lock:
                done.append(result)

    load_before = open("/proc/loadavg").read().split()[:3]
    start = time.monotonic()
    threads = [threading.Thread(target=worker) for _ in range(args.jobs)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    wall = time.monotonic() - start
    load_after = open("/proc/loadavg").read().split()[:3]

    done.sort(key=lambda e: e["cpu"], reverse=True)
    total_cpu = sum(e["cpu"] for e in done)
    print(f"The {min(args.count, len(done))} costliest of {len(done)} entries by CPU seconds "
          f"(user + system, with the programs they started):")
    print(f"{'CPU s':>8} {'user':>7} {'sys':>7} {'wall s':>7}  entry")
    for e in done[:args.count]:
        mark = "" if e["status"] == 0 else f"  (exit {e['status']})"
        print(f"{e['cpu']:8.1f} {e['user']:7.1f} {e['system']:7.1f} {e['wall']:7.1f}  {e['name']}{mark}")
    print()
    print("CPU seconds per label:")
    per_label = {}
    for e in done:
        per_label.setdefault(e["label"], [0.0, 0])
        per_label[e["label"]][0] += e["cpu"]
        per_label[e["label"]][1] += 1
    for name, (cpu, count) in sorted(per_label.items(), key=lambda kv: -kv[1][0]):
        print(f"{cpu:8.1f}  {name} ({count} entries)")
    print()
    print(f"CPU seconds in all: {total_cpu:.1f} (user {sum(e['user'] for e in done):.1f}, "
          f"system {sum(e['system'] for e in done):.1f}); wall {wall:.1f} s at {args.jobs} at once; "
          f"load {' '.join(load_before)} -> {' '.join(load_after)}")
    failed = [e for e in done if e["status"] != 0]
    for e in failed:
        print(f"failed: {e['name']} (exit {e['status']})")
    if args.tsv:
        with open(args.tsv, "w") as out:
            out.write("entry\tlabel\tcpu\tuser\tsystem\twall\tstatus\n")
            for e in done:
                out.write(f"{e['name']}\t{e['label']}\t{e['cpu']:.2f}\t{e['user']:.2f}\t"
                          f"{e['system']:.2f}\t{e['wall']:.2f}\t{e['status']}\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
