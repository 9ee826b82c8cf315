#!/usr/bin/env python3
"""Writes a seeded tree of small files: make_tree.py DIR [FILES] [FOLDERS]."""
import os
import random
import sys

root = sys.argv[1]
files = int(sys.argv[2]) if len(sys.argv) > 2 else 200_000
folders = int(sys.argv[3]) if len(sys.argv) > 3 else 420
rng = random.Random(17)
dirs = []
for i in range(folders):
    # Three levels: 6 top folders, 10 below each, the rest spread under those.
    if i < 6:
        d = os.path.join(root, f"top{i}")
    elif i < 66:
        d = os.path.join(root, f"top{i % 6}", f"mid{i}")
    else:
        d = os.path.join(root, f"top{i % 6}", f"mid{6 + (i % 60)}", f"leaf{i}")
    os.makedirs(d, exist_ok=True)
    dirs.append(d)
blob = os.urandom(8192)
for n in range(files):
    d = dirs[n % folders]
    size = rng.choice((0, 10, 100, 700, 1500, 4096, 8000))
    name = f".f{n}" if n % 50 == 0 else f"f{n}.dat"
    with open(os.path.join(d, name), "wb") as f:
        f.write(blob[:size])
