#!/usr/bin/env bash
# The RAM test beside memtester on this machine: solid, checkerboard and
# walking_bit against memtester 4.6's Solid Bits, Checkerboard and Walking
# Ones (the tests that do the same kind of work: fixed patterns written over
# the region and compared), one worker on SIZE_MIB (1024 by default), with
# each of our store widths, ROUNDS interleaved rounds in a shuffled order
# (bench/memtest_rounds.py). Then memcpy with 1 and 4 threads in bytes
# touched, and a mismatch storm: the step time and how long a status poll
# takes while every word is recorded.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib="${SIZE_MIB:-1024}"
rounds="${ROUNDS:-5}"

if ! command -v memtester >/dev/null; then
  echo "installing memtester" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends memtester >/dev/null
fi

cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target memtest_bench >/dev/null
bin="$root/build-release/bin"

python3 "$root/bench/memtest_rounds.py" "$bin" "$root" "$size_mib" "$rounds"

printf '\nmemcpy, lower half to upper half of each region (GB/s of bytes touched: each byte read and written):\n'
"$bin/memtest_bench" --mib="$size_mib" --workers=1,4 --repeat=3 --patterns=none | awk -F, '$1 == "memcpy" { printf "  %s thread(s): %.2f GB/s\n", $2, $8 }'

printf '\nA stuck bit in every word (every word of the zero check mismatches), one worker:\n'
"$bin/memtest_bench" --storm --mib="$size_mib"
