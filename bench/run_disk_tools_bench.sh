#!/usr/bin/env bash
# The disk tools beside their peers, all in one run on generated fixtures,
# warm cache (each command runs once untimed first):
#   duplicate scan   vs jdupes -r -q -X size+=:1M and rdfind -minsize 1048576 -dryrun true
#   full-file hash   vs b3sum --num-threads 1 --no-mmap (bytes per second)
#   large-file scan  vs find -size
# The commands run interleaved, RUNS rounds; the minimum and median wall times
# and the minimum and median CPU times are printed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${RUNS:-11}"
megabytes="${MEGABYTES:-1024}"
cd "$root"
for tool in jdupes rdfind b3sum; do
  command -v "$tool" >/dev/null || { echo "$tool missing: run scripts/setup" >&2; exit 1; }
done
cmake --preset release >/dev/null
cmake --build --preset release -j4 --target disk_tools_bench >/dev/null
bench="$root/build-release/bin/disk_tools_bench"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/zov-disk-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
python3 "$root/bench/make_dup_tree.py" "$scratch/dups" "$megabytes"
head -c $((1024 * 1048576)) /dev/urandom >"$scratch/big.bin"
python3 "$root/bench/make_tree.py" "$scratch/large" 100000 >/dev/null
for i in $(seq 1 30); do truncate -s $((i * 7))M "$scratch/large/big$i.iso"; done

# All seven commands are timed in one interleaved series (bench/interleave.py):
# a warm-up run each, then RUNS rounds, each in a freshly shuffled order. Load
# from the other users of the machine then falls on ours and the peers alike;
# the goals are judged on the minimum wall times.
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$root/bench/interleave.py" "$runs" \
  "dup=$bench dup $scratch/dups 1" \
  "jdupes=jdupes -r -q -X size+=:1M $scratch/dups" \
  "rdfind=rdfind -minsize 1048576 -dryrun true -makeresultsfile false $scratch/dups" \
  "hash=$bench hash $scratch/big.bin" \
  "b3sum=b3sum --num-threads 1 --no-mmap $scratch/big.bin" \
  "large=$bench large $scratch/large 10" \
  "find=find $scratch/large -type f -size +10485759c" >"$scratch/times"
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A wmin wmed cmin cmed
while read -r label a b c d _; do
  wmin[$label]=$a wmed[$label]=$b cmin[$label]=$c cmed[$label]=$d
done <"$scratch/times"

printf '\n%-36s %9s %9s %9s %9s\n' "command (ms, $runs interleaved runs)" "min" "median" "cpu min" "cpu med"
row() { printf '%-36s %9.1f %9.1f %9.1f %9.1f\n' "$1" "${wmin[$2]}" "${wmed[$2]}" "${cmin[$2]}" "${cmed[$2]}"; }
row "duplicate scan (ours)" dup
row "jdupes -r -q -X size+=:1M" jdupes
row "rdfind -minsize 1048576 -dryrun" rdfind
row "full hash 1 GiB (ours)" hash
row "b3sum --num-threads 1 --no-mmap" b3sum
row "large-file scan 100k files (ours)" large
row "find -type f -size +10485759c" find

calc() { awk "BEGIN {printf \"%.2f\", $1}"; }
gib=1.073741824
echo
echo "our duplicate scan / jdupes: $(calc "${wmin[dup]} / ${wmin[jdupes]}") (goal <= 1.4)"
echo "rdfind / our duplicate scan: $(calc "${wmin[rdfind]} / ${wmin[dup]}") (goal >= 2.5)"
echo "hash rate (min wall): ours $(calc "$gib / (${wmin[hash]} / 1000)") GB/s," \
  "b3sum $(calc "$gib / (${wmin[b3sum]} / 1000)") GB/s, ratio $(calc "${wmin[b3sum]} / ${wmin[hash]}") (goal >= 0.9)"
echo "hash rate (median wall): ours $(calc "$gib / (${wmed[hash]} / 1000)") GB/s," \
  "b3sum $(calc "$gib / (${wmed[b3sum]} / 1000)") GB/s, ratio $(calc "${wmed[b3sum]} / ${wmed[hash]}")"
echo "hash rate (min cpu time): ours $(calc "$gib / (${cmin[hash]} / 1000)") GB/s," \
  "b3sum $(calc "$gib / (${cmin[b3sum]} / 1000)") GB/s, ratio $(calc "${cmin[b3sum]} / ${cmin[hash]}")"
echo "large-file scan / find: $(calc "${wmin[large]} / ${wmin[find]}")"

# Cycles and instructions of the two hashes, where the machine exposes its
# counters (a virtual machine often does not).
if command -v perf >/dev/null; then
  for cmd in "$bench hash $scratch/big.bin" "b3sum --num-threads 1 --no-mmap $scratch/big.bin"; do
    # shellcheck disable=SC2086
    counters=$(perf stat -x, -e cycles,instructions -- $cmd 2>&1 >/dev/null | awk -F, '/cycles|instructions/ {printf "%s %s  ", $3, $1}')
    name=${cmd%% *}
    echo "perf stat ${name##*/}: ${counters:-none}"
  done
fi

# The same digest as b3sum, and the SIMD back end the dispatch chose.
echo "hash (ours): $("$bench" hash "$scratch/big.bin" | cut -d' ' -f2-)"
echo "b3sum:       $(b3sum --num-threads 1 --no-mmap "$scratch/big.bin" | cut -d' ' -f1)"

# The same duplicate sets as jdupes (one set per paragraph of its output).
"$bench" dup "$scratch/dups" 1
echo "jdupes sets: $(jdupes -r -q -X size+=:1M "$scratch/dups" | awk 'BEGIN {RS = ""} END {print NR}')"
