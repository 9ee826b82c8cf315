#!/usr/bin/env python3
"""Times several commands fairly on a shared machine: every command runs once
untimed (warm cache), then ROUNDS rounds in which each command runs once, in
an order shuffled anew each round (seeded), so that neither a burst of load
from elsewhere nor the command run just before (one that reads much can push
the next one's file out of the page cache) favours any of them. Per command it prints the minimum and median wall time and
the minimum CPU time (user + system of the child), in milliseconds.

usage: interleave.py ROUNDS LABEL=COMMAND... (COMMAND split on spaces; one
that starts with "sh -c " hands the rest to the shell as one script, for a
pipeline)
output lines: LABEL WALL_MIN WALL_MEDIAN CPU_MIN CPU_MEDIAN PEAK_MIB_MEDIAN PEAK_MIB_MAX
(the peak is the child's largest resident set, ru_maxrss)

With --reported before ROUNDS, each command measures itself and prints
"MIN MEDIAN" (milliseconds) as its last line; the output lines are then
LABEL MIN_OF_MINS MEDIAN_OF_MEDIANS."""
import os
import random
import statistics
import subprocess
import sys
import time


def run_reported(argv):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with {done.returncode}")
    low, mid = done.stdout.strip().splitlines()[-1].split()[:2]
    return float(low), float(mid), 0.0


def run_once(argv):
    start = time.perf_counter_ns()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = (time.perf_counter_ns() - start) / 1e6
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with {child.returncode}")
    return wall, (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_maxrss / 1024


def main():
    args = sys.argv[1:]
    reported = bool(args) and args[0] == "--reported"
    if reported:
        args = args[1:]
    run = run_reported if reported else run_once
    rounds = int(args[0])
    commands = []
    for arg in args[1:]:
        label, _, command = arg.partition("=")
        if command.startswith("sh -c "):
            commands.append((label, ["/bin/sh", "-c", command[len("sh -c "):]]))
        else:
            commands.append((label, command.split()))
    for _, argv in commands:
        run(argv)
    walls = {label: [] for label, _ in commands}
    cpus = {label: [] for label, _ in commands}
    peaks = {label: [] for label, _ in commands}
    rng = random.Random(19)
    for _ in range(rounds):
        order = commands[:]
        rng.shuffle(order)
        for label, argv in order:
            wall, cpu, peak = run(argv)
            walls[label].append(wall)
            cpus[label].append(cpu)
            peaks[label].append(peak)
    for label, _ in commands:
        w, c, p = walls[label], cpus[label], peaks[label]
        if reported:  # per run: its own minimum and median
            print(f"{label} {min(w):.3f} {statistics.median(c):.3f}")
            continue
        print(f"{label} {min(w):.1f} {statistics.median(w):.1f} {min(c):.1f} {statistics.median(c):.1f} "
              f"{statistics.median(p):.1f} {max(p):.1f}")


main()
