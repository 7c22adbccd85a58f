#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs every CTest entry of a build folder and reports the CPU seconds each one spends.

CTest reports wall time only, and on a loaded machine the wall time of a test says more about the
load than about the test. The CPU seconds (user + system, of the test program and every program it
started and waited for) are what a test costs wherever it runs, so this is the list to cut from.

Usage: scripts/test-cpu.py [BUILD_DIR] [--jobs N] [--count N] [--regex RE] [--label L] [--tsv FILE]
                          [--waiting FILE]
  --jobs   entries run at once (default 8, as the test command at JOBS=2)
  --count  how many of the costliest entries to print (default 30)
  --regex  only the entries whose name matches (as ctest -R)
  --label  only the entries of one label (a test program, as ctest -L)
  --tsv    also write every entry's figures, tab-separated, to FILE
  --waiting  also write the names of the entries that mostly wait (CPU seconds under 6 % of
           their wall seconds, at least four seconds of wall) to FILE, as
           tests/waiting-tests.txt lists them (its heading comment is kept where FILE has one)
  --apart  run each suite of an entry that holds several (--gtest_filter=A.*:B.*) in a process
           of its own, as a build without shared entries would: the cost of the process starts
Prints the costliest entries, the CPU seconds per label, and the totals; exits 1 if an entry failed.
The programs an entry left behind to the end (daemons that outlive their parent, such as a
session's X server or message bus) are counted too: this script takes them over as their reaper
and gives their seconds to the entry whose session they were started in, and sums them by
program name as well (a screen reader that leaves its entry's session is counted there alone).
"""
import argparse
import ctypes
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time


def entries(build, regex, label, apart=False):
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    wanted = set()
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        if (not regex or re.search(regex, test["name"])) and (not label or label in properties.get("LABELS", [])):
            wanted |= set(properties.get("FIXTURES_REQUIRED", []))
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        labels = properties.get("LABELS", [])
        # The entries that set up a fixture a chosen one requires run too, first, as CTest
        # runs them.
        required = set(properties.get("FIXTURES_REQUIRED", []))
        setup = set(properties.get("FIXTURES_SETUP", []))
        chosen = (not regex or re.search(regex, test["name"])) and (not label or label in labels)
        if not chosen and not (setup and setup & wanted):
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
                "setup": setup,
                "required": required,
            }


class Reaper:
    """Reaps every child of this process: the entries, and, once this process is their
    subreaper, the programs whose parents ended before them. wait4 on an entry counts only the
    descendants someone waited for; a daemon that outlived its parent comes here instead, and
    its seconds go to the entry whose session (each entry starts one) it ran in."""

    def __init__(self):
        self.condition = threading.Condition()
        self.sessions = {}  # session (an entry's pid) -> entry
        self.running = set()  # the pids of the entries not ended yet
        self.ended = {}  # pid -> (status, usage), for the ended entries not yet collected
        self.left = [0.0, 0.0, 0]  # user, system, count of programs of no entry's session
        self.left_by_name = {}  # program name -> [CPU seconds, count], of those left behind

    def start(self, entry, start_process):
        """Starts the entry's process under the lock, so that it is known before it can end."""
        with self.condition:
            process = start_process()
            self.sessions[process.pid] = entry
            self.running.add(process.pid)
            self.condition.notify_all()
            return process

    def kill(self, pid):
        """Kills a child still running. Popen's own kill would poll it first, and a poll that
        reaped it would leave the waiters here waiting for good."""
        with self.condition:
            if pid in self.running:
                os.kill(pid, signal.SIGKILL)

    def wait(self, pid):
        with self.condition:
            self.condition.wait_for(lambda: pid in self.ended)
            return self.ended.pop(pid)

    def loop(self, finished):
        """Reaps until `finished()` holds and no child is left."""
        while True:
            try:
                # Looked at before it is reaped, while /proc still has its session.
                info = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOWAIT)
            except ChildProcessError:
                with self.condition:
                    self.condition.wait_for(lambda: self.running or finished())
                    if finished() and not self.running:
                        return
                continue
            if info is None:
                continue
            session = session_of(info.si_pid)
            name = name_of(info.si_pid)
            with self.condition:
                pid, status, usage = os.wait4(info.si_pid, 0)
                if pid in self.running:
                    self.running.discard(pid)
                    self.ended[pid] = (status, usage)
                    self.condition.notify_all()
                    continue
                owner = self.sessions.get(session)
                named = self.left_by_name.setdefault(name, [0.0, 0])
                named[0] += usage.ru_utime + usage.ru_stime
                named[1] += 1
                if owner is not None:
                    owner["left_user"] = owner.get("left_user", 0.0) + usage.ru_utime
                    owner["left_system"] = owner.get("left_system", 0.0) + usage.ru_stime
                else:
                    self.left[0] += usage.ru_utime
                    self.left[1] += usage.ru_stime
                    self.left[2] += 1


def session_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            # The fields after the name, which is in parentheses and may hold anything.
            return int(stat.read().rpartition(")")[2].split()[3])
    except (OSError, ValueError, IndexError):
        return None


def name_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip() or "?"
    except OSError:
        return "?"


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return int(stat.read().rpartition(")")[2].split()[1])
    except (OSError, ValueError, IndexError):
        return None


def become_subreaper():
    try:
        return ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0) == 0  # PR_SET_CHILD_SUBREAPER
    except (OSError, AttributeError):
        return False


def run(entry, reaper):
    env = dict(os.environ)
    for assignment in entry["env"]:
        key, _, value = assignment.partition("=")
        env[key] = value
    start = time.monotonic()
    process = reaper.start(entry, lambda: subprocess.Popen(
        entry["command"], cwd=entry["cwd"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True))
    timer = threading.Timer(entry["timeout"], lambda: reaper.kill(process.pid))
    timer.start()
    # wait4's usage counts the program and every descendant it waited for.
    status, usage = reaper.wait(process.pid)
    timer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    entry["wall"] = time.monotonic() - start
    entry["user"] = usage.ru_utime
    entry["system"] = usage.ru_stime
    entry["status"] = process.returncode
    return entry


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.environ.get("BUILD_DIR", "build"))
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--count", type=int, default=30)
    parser.add_argument("--regex")
    parser.add_argument("--label")
    parser.add_argument("--tsv")
    parser.add_argument("--waiting")
    parser.add_argument("--apart", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    # The costliest first (by the COST-free order CTest would use: as listed), so that a long one
    # does not start last; the figures do not depend on the order.
    todo = list(entries(build, args.regex, args.label, args.apart))
    done = []
    lock = threading.Condition()

    # An entry that requires a fixture starts once every entry setting it up has ended.
    def ready(entry):
        return not any(other is not entry and other["setup"] & entry["required"] for other in todo + running)

    running = []

    def worker():
        while True:
            with lock:
                lock.wait_for(lambda: not todo or any(ready(e) for e in todo))
                if not todo:
                    return
                entry = next(e for e in todo if ready(e))
                todo.remove(entry)
                running.append(entry)
            result = run(entry, reaper)
            with lock:
                running.remove(entry)
                done.append(result)
                lock.notify_all()

    reaper = Reaper()
    adopting = become_subreaper()
    load_before = open("/proc/loadavg").read().split()[:3]
    start = time.monotonic()
    threads = [threading.Thread(target=worker) for _ in range(args.jobs)]
    for thread in threads:
        thread.start()
    finished = threading.Event()
    reaping = threading.Thread(target=reaper.loop, args=(finished.is_set,), daemon=True)
    reaping.start()
    for thread in threads:
        thread.join()
    wall = time.monotonic() - start
    # What the entries left running has a little while to end by itself; what is still running
    # then is left to the system and said.
    with reaper.condition:
        finished.set()
        reaper.condition.notify_all()
    reaping.join(30)
    still = sum(1 for stat in os.listdir("/proc") if stat.isdigit() and parent_of(int(stat)) == os.getpid())
    load_after = open("/proc/loadavg").read().split()[:3]
    for e in done:
        e["left"] = e.get("left_user", 0.0) + e.get("left_system", 0.0)
        e["user"] += e.get("left_user", 0.0)
        e["system"] += e.get("left_system", 0.0)
        e["cpu"] = e["user"] + e["system"]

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
    if adopting:
        print(f"Of that, {sum(e['left'] for e in done):.1f} s were spent by programs the entries left running "
              f"after their own parents ended; {reaper.left[0] + reaper.left[1]:.1f} s more by {reaper.left[2]} "
              f"that left their entry's session, which are not in the figures above"
              + (f"; {still} still ran 30 s after the last entry ended" if still else ""))
        costly = sorted(reaper.left_by_name.items(), key=lambda kv: -kv[1][0])[:8]
        if costly:
            print("Those left running, by program: " + ", ".join(
                f"{name} {cpu:.1f} s ({count})" for name, (cpu, count) in costly))
    else:
        print("This process could not become the reaper of what the entries leave running: "
              "the figures miss the programs that outlived their parents")
    failed = [e for e in done if e["status"] != 0]
    for e in failed:
        print(f"failed: {e['name']} (exit {e['status']})")
    if args.tsv:
        with open(args.tsv, "w") as out:
            out.write("entry\tlabel\tcpu\tuser\tsystem\twall\tstatus\n")
            for e in done:
                out.write(f"{e['name']}\t{e['label']}\t{e['cpu']:.2f}\t{e['user']:.2f}\t"
                          f"{e['system']:.2f}\t{e['wall']:.2f}\t{e['status']}\n")
    if args.waiting:
        heading = []
        if os.path.exists(args.waiting):
            with open(args.waiting) as listed:
                heading = [line for line in listed if line.startswith("#")]
        waiting = sorted(e["name"] for e in done if e["wall"] >= 4 and e["cpu"] < 0.06 * e["wall"])
        with open(args.waiting, "w") as out:
            out.writelines(heading)
            out.writelines(name + "\n" for name in waiting)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
