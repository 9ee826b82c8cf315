#!/usr/bin/env python3
"""Runs memtester (argv only, no shell) on a pseudo-terminal, so that its
output is line-buffered, and times each of its tests from the end of the one
before (tests run back to back; a test without progress output shows its
name only with its "ok") to its "ok". Each iteration of a test writes the
whole buffer and compares it once (two passes over the size); tests without
an iteration counter have a fixed number of passes.
Prints CSV: test,seconds,passes,bytes,gbps
usage: memtester_rates.py SIZE_BYTES memtester ARGS..."""
import os
import pty
import re
import subprocess
import sys
import time

FIXED_PASSES = {
    "Random Value": 2,          # write both halves, compare
    "Compare XOR": 3, "Compare SUB": 3, "Compare MUL": 3,
    "Compare DIV": 3, "Compare OR": 3, "Compare AND": 3,  # read-modify-write, compare
    "Sequential Increment": 2,
}

def main():
    size = int(sys.argv[1])
    master, slave = pty.openpty()
    proc = subprocess.Popen(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
    os.close(slave)
    fd = master
    last_end = time.monotonic()
    buf = ""
    tests = []  # [name, start, end, settings]
    current = None
    name_re = re.compile(r"\n  ([A-Za-z0-9 -]+?)\s*:")
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the terminal closes with the program
            chunk = b""
        now = time.monotonic()
        if not chunk:
            break
        buf += chunk.decode("latin-1").replace("\b", "").replace("\r", "")
        while True:
            if current is None:
                m = name_re.search(buf)
                if not m:
                    break
                current = [m.group(1), min(now, last_end), None, 0]
                buf = buf[m.end():]
            else:
                end = re.search(r"ok|FAILURE", buf)
                if not end:
                    # Count what is complete; keep a tail too short to hold a
                    # whole "setting" (or "FAILURE") for the next chunk.
                    keep = len("setting") - 1
                    current[3] += buf.count("setting")
                    buf = buf[-keep:]
                    break
                current[3] += buf[: end.start()].count("setting")
                current[2] = now
                last_end = now
                tests.append(current)
                current = None
                buf = "\n" + buf[end.end():]
    proc.wait()
    print("test,seconds,passes,bytes,gbps")
    for name, start, end, settings in tests:
        passes = 2 * settings if settings else FIXED_PASSES.get(name, 0)
        secs = end - start
        b = passes * size
        print(f"{name},{secs:.3f},{passes},{b},{(b / secs / 1e9) if passes and secs > 0 else 0:.3f}")
    return proc.returncode

if __name__ == "__main__":
    sys.exit(main())
