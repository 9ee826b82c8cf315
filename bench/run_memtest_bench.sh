#!/usr/bin/env bash
# The RAM test beside memtester and memcpy on this machine, in one run:
# bytes verified per second for each pattern on a 1 GiB region set with 1
# and 4 workers (holds apart from the streaming phases), memtester 4.6 on the
# same size (`memtester 1G 1`, installed here when missing), and a memcpy
# loop with the same threads. SIZE_MIB changes the size for a quick look.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib="${SIZE_MIB:-1024}"
repeat="${REPEAT:-3}"

if ! command -v memtester >/dev/null; then
  echo "installing memtester" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends memtester >/dev/null
fi

cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target memtest_bench >/dev/null

ours="$(mktemp)"
theirs="$(mktemp)"
trap 'rm -f "$ours" "$theirs"' EXIT
"$root/build-release/bin/memtest_bench" --mib="$size_mib" --workers=1,4 --repeat="$repeat" >"$ours"
python3 "$root/bench/memtester_rates.py" $((size_mib << 20)) memtester "${size_mib}M" 1 >"$theirs"

# Our pattern and memtester's test that does the same kind of work.
declare -A peer=([solid]="Solid Bits" [checkerboard]="Checkerboard" [walking_bit]="Walking Ones"
                 [moving_inversions]="Random Value" [block_move]="Compare XOR" [random_stride]="Random Value")
rate() { awk -F, -v k="$1" -v w="$2" -v n="$3" -v col="$4" '$1 == k && $2 == w && $3 == n { print $col }' "$ours"; }
peer_rate() { awk -F, -v n="$1" '$1 == n { print $5 }' "$theirs"; }
memcpy1="$(rate memcpy 1 memcpy 8)"
memcpy4="$(rate memcpy 4 memcpy 8)"

printf '\nRAM test on %s MiB, GB/s of verified bytes (best of %s); "stream" leaves the holds out\n\n' "$size_mib" "$repeat"
printf '%-18s %8s %8s %8s %8s %8s  %-14s %8s %9s %9s\n' pattern "1w step" "1w strm" "4w step" "4w strm" "hold s" \
  "memtester" "GB/s" "1w/peer" "1w/memcpy"
for p in solid checkerboard walking_bit moving_inversions block_move random_stride; do
  s1="$(rate pattern 1 "$p" 8)"; t1="$(rate pattern 1 "$p" 9)"
  s4="$(rate pattern 4 "$p" 8)"; t4="$(rate pattern 4 "$p" 9)"
  hold="$(rate pattern 1 "$p" 6)"
  pr="$(peer_rate "${peer[$p]}")"
  printf '%-18s %8.2f %8.2f %8.2f %8.2f %8.3f  %-14s %8.2f %8.2fx %8.0f%%\n' "$p" "$s1" "$t1" "$s4" "$t4" "$hold" \
    "${peer[$p]}" "$pr" "$(awk -v a="$s1" -v b="$pr" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
    "$(awk -v a="$t1" -v b="$memcpy1" 'BEGIN { print a / b * 100 }')"
done
printf '\nmemcpy: %.2f GB/s copied with 1 thread, %.2f GB/s with 4\n' "$memcpy1" "$memcpy4"
printf '\nmemtester %s, every test (GB/s = passes x size / time):\n' "$(memtester 2>&1 | sed -n 's/^memtester version \([^ ]*\).*/\1/p')"
column -s, -t "$theirs"
