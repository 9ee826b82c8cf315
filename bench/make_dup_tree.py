#!/usr/bin/env python3
"""Seeded duplicate fixture: groups of identical files (1-16 MiB), files that
share a size but not their content, files that share head and tail but not the
middle, and many small files below the 1 MiB minimum.

usage: make_dup_tree.py TREE [MEGABYTES]"""
import os
import random
import sys

tree = sys.argv[1]
budget = int(sys.argv[2]) * 1048576 if len(sys.argv) > 2 else 800 * 1048576
rng = random.Random(19)
os.makedirs(tree, exist_ok=True)
used = 0
n = 0


def write(rel, data):
    global used, n
    p = os.path.join(tree, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "wb") as f:
        f.write(data)
    used += len(data)
    n += 1


g = 0
while used < budget:
    size = rng.randint(1048576, 16 * 1048576)
    kind = rng.random()
    base = rng.randbytes(size)
    folder = f"d{g % 40}/s{g % 7}"
    if kind < 0.5:  # a group of identical copies
        for c in range(rng.randint(2, 4)):
            write(f"{folder}/dup{g}_{c}.bin", base)
    elif kind < 0.75:  # same size, other content
        write(f"{folder}/size{g}_a.bin", base)
        write(f"{folder}/size{g}_b.bin", rng.randbytes(size))
    else:  # same head and tail, other middle
        mid = bytearray(base)
        mid[size // 2] ^= 0xFF
        write(f"{folder}/mid{g}_a.bin", base)
        write(f"{folder}/mid{g}_b.bin", bytes(mid))
    g += 1
for i in range(2000):
    write(f"small/{i % 50}/f{i}.txt", rng.randbytes(rng.randint(10, 4000)))
print(f"{n} files, {used / 1e6:.0f} MB in {tree}")
