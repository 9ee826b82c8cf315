#!/usr/bin/env python3
"""The RAM test's fixed patterns beside memtester's tests of the same kind,
interleaved: each round runs our three store widths (8-byte non-temporal,
32-byte non-temporal where the processor has AVX2, plain stores) and
memtester once each, in an order shuffled anew each round (seeded). Rates are
verified bytes per second (memtester's: passes x size / time, as
memtester_rates.py counts them); memcpy's are bytes touched (read + written).
Prints, per pattern and width, the best and the median rate, memtester's, and
the ratio on each; the goal (>= 1.0x memtester, judged on the best round) is
held against the width the program picks.
usage: memtest_rounds.py BIN_DIR ROOT SIZE_MIB ROUNDS"""
import os
import random
import statistics
import subprocess
import sys

PEERS = {"solid": "Solid Bits", "checkerboard": "Checkerboard", "walking_bit": "Walking Ones"}
MASK = (1 << 8) | (1 << 10) | (1 << 13)  # memtester's Solid Bits, Checkerboard, Walking Ones


def ours(bin_dir, size, store):
    out = subprocess.run([f"{bin_dir}/memtest_bench", f"--mib={size}", "--workers=1", "--repeat=1",
                          f"--store={store}", "--patterns=" + ",".join(PEERS)],
                         capture_output=True, text=True)
    if out.returncode == 3:
        return None  # this processor cannot
    out.check_returncode()
    rates = {}
    for line in out.stdout.splitlines()[1:]:
        f = line.split(",")
        rates[f[2]] = float(f[7])
    return rates


def theirs(root, size):
    env = dict(os.environ, MEMTESTER_TEST_MASK=str(MASK))
    out = subprocess.run(["python3", f"{root}/bench/memtester_rates.py", str(size << 20), "memtester", f"{size}M", "1"],
                         capture_output=True, text=True, env=env, check=True)
    rates = {}
    for line in out.stdout.splitlines()[1:]:
        f = line.split(",")
        rates[f[0]] = float(f[4])
    return rates


def main():
    bin_dir, root, size, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    picked = subprocess.run([f"{bin_dir}/memtest_bench", "--which-store"], capture_output=True, text=True).stdout.strip()
    runs = ["narrow", "wide32", "plain", "memtester"]
    got = {r: [] for r in runs}
    rng = random.Random(19)
    for n in range(rounds):
        order = runs[:]
        rng.shuffle(order)
        print(f"round {n + 1} of {rounds}: {' '.join(order)}; load {open('/proc/loadavg').read().split()[:3]}",
              file=sys.stderr)
        for r in order:
            if r == "memtester":
                got[r].append(theirs(root, size))
            else:
                rates = ours(bin_dir, size, r)
                if rates is not None:
                    got[r].append(rates)
    peer = {p: [g.get(PEERS[p], 0) for g in got["memtester"]] for p in PEERS}
    print(f"\n{size} MiB, one worker, {rounds} interleaved rounds; GB/s of verified bytes (best / median)")
    print(f"the program's stores on this processor: {picked}\n")
    print(f"{'pattern':14} {'stores':8} {'best':>7} {'median':>7}   {'memtester test':14} {'best':>7} {'median':>7}"
          f"   {'ratio best':>10} {'ratio med':>9}")
    verdicts = []
    for p in PEERS:
        pb, pm = max(peer[p]), statistics.median(peer[p])
        for r in ("narrow", "wide32", "plain"):
            if not got[r]:
                print(f"{p:14} {r:8} (not on this processor)")
                continue
            v = [g[p] for g in got[r]]
            b, m = max(v), statistics.median(v)
            print(f"{p:14} {r:8} {b:7.2f} {m:7.2f}   {PEERS[p]:14} {pb:7.2f} {pm:7.2f}   {b / pb:9.2f}x {m / pm:8.2f}x")
            if r == picked:
                verdicts.append((p, b / pb))
    print()
    for p, ratio in verdicts:
        print(f"goal {p} >= 1.0x {PEERS[p]} with the program's stores ({picked}): {ratio:.2f}x -> "
              f"{'met' if ratio >= 1.0 else 'NOT MET'}")
    print(f"load after: {' '.join(open('/proc/loadavg').read().split()[:3])}")


main()
