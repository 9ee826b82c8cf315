#!/usr/bin/env bash
# The RAM test beside memtester and memcpy on this machine, in one run:
# bytes verified per second for each pattern on a 1 GiB region set with 1
# and 4 workers (holds timed apart from the streaming phases), memtester 4.6
# on the same size (`memtester 1G 1`, installed here when missing) and a
# memcpy loop with the same threads. Ours and memtester's run by turns,
# REPEAT times, and the best of each is shown, so that a busy moment of the
# machine does not fall on one side only. memtester runs only the tests
# compared here (MEMTESTER_TEST_MASK) unless ALL_MEMTESTER=1; its Stuck
# Address test always runs. Last, a mismatch storm: the step time and how
# long a status poll takes while every word is recorded. SIZE_MIB changes
# the size for a quick look.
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
# memtester's tests by index: 0 Random Value, 1 Compare XOR, 8 Solid Bits,
# 10 Checkerboard, 13 Walking Ones.
mask=$(( (1 << 0) | (1 << 1) | (1 << 8) | (1 << 10) | (1 << 13) ))
[ "${ALL_MEMTESTER:-0}" = 1 ] && mask=$(( (1 << 17) - 1 ))
for r in $(seq "$repeat"); do
  echo "round $r of $repeat" >&2
  "$root/build-release/bin/memtest_bench" --mib="$size_mib" --workers=1,4 --repeat=1 | tail -n +2 >>"$ours"
  MEMTESTER_TEST_MASK="$mask" python3 "$root/bench/memtester_rates.py" $((size_mib << 20)) memtester "${size_mib}M" 1 |
    tail -n +2 >>"$theirs"
done

# Our pattern and memtester's test that does the same kind of work.
declare -A peer=([solid]="Solid Bits" [checkerboard]="Checkerboard" [walking_bit]="Walking Ones"
                 [moving_inversions]="Random Value" [block_move]="Compare XOR" [random_stride]="Random Value")
# The best round of a row: the shortest step (column 5), its other columns with it.
best() { awk -F, -v k="$1" -v w="$2" -v n="$3" -v col="$4" '
  $1 == k && $2 == w && $3 == n && (best == "" || $5 < best) { best = $5; v = $col } END { print v }' "$ours"; }
peer_rate() { awk -F, -v n="$1" '$1 == n && $5 > v { v = $5 } END { print v + 0 }' "$theirs"; }
memcpy1="$(best memcpy 1 memcpy 8)"
memcpy4="$(best memcpy 4 memcpy 8)"

printf '\nRAM test on %s MiB: GB/s of verified bytes, best of %s rounds; "strm" leaves the holds out\n\n' \
  "$size_mib" "$repeat"
printf '%-18s %7s %7s %7s %7s %7s  %-13s %7s %8s %8s %8s\n' pattern "1w" "1w strm" "4w" "4w strm" "hold s" \
  "memtester" "GB/s" "1w/peer" "1w/mcpy" "4w/mcpy"
for p in solid checkerboard walking_bit moving_inversions block_move random_stride; do
  s1="$(best pattern 1 "$p" 8)"; t1="$(best pattern 1 "$p" 9)"
  s4="$(best pattern 4 "$p" 8)"; t4="$(best pattern 4 "$p" 9)"
  hold="$(best pattern 1 "$p" 6)"
  pr="$(peer_rate "${peer[$p]}")"
  printf '%-18s %7.2f %7.2f %7.2f %7.2f %7.3f  %-13s %7.2f %7.2fx %7.0f%% %7.0f%%\n' "$p" "$s1" "$t1" "$s4" "$t4" \
    "$hold" "${peer[$p]}" "$pr" "$(awk -v a="$s1" -v b="$pr" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
    "$(awk -v a="$t1" -v b="$memcpy1" 'BEGIN { print a / b * 100 }')" \
    "$(awk -v a="$t4" -v b="$memcpy4" 'BEGIN { print a / b * 100 }')"
done
printf '\nmemcpy (bytes copied per second, lower half to upper half of each region): %.2f GB/s with 1 thread, %.2f with 4\n' \
  "$memcpy1" "$memcpy4"
printf '\nmemtester %s, best round of each test (GB/s = passes x size / time):\n' \
  "$(memtester 2>&1 | sed -n 's/^memtester version \([^ ]*\).*/\1/p')"
sort -t, -k1,1 -k5,5gr "$theirs" | awk -F, '!seen[$1]++' | column -s, -t

printf '\nA stuck bit in every word (every word of the zero check mismatches), one worker:\n'
"$root/build-release/bin/memtest_bench" --storm --mib="$size_mib"
