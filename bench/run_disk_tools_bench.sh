#!/usr/bin/env bash
# The disk tools beside their peers, all in one run on generated fixtures,
# warm cache (each command runs once untimed first):
#   duplicate scan   vs jdupes -r -q -X size+=:1M and rdfind -minsize 1048576 -dryrun true
#   full-file hash   vs b3sum --num-threads 1 --no-mmap (bytes per second)
#   large-file scan  vs find -size
# Each command runs RUNS times; the minimum and median wall times are printed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${RUNS:-5}"
megabytes="${MEGABYTES:-800}"
cd "$root"
for tool in jdupes rdfind b3sum; do
  command -v "$tool" >/dev/null || { echo "$tool missing: run scripts/setup" >&2; exit 1; }
done
cmake --preset release >/dev/null
cmake --build --preset release -j6 --target disk_tools_bench >/dev/null
bench="$root/build-release/bin/disk_tools_bench"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/zov-disk-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
python3 "$root/bench/make_dup_tree.py" "$scratch/dups" "$megabytes"
head -c $((1024 * 1048576)) /dev/urandom >"$scratch/big.bin"
python3 "$root/bench/make_tree.py" "$scratch/large" 100000 >/dev/null
for i in $(seq 1 30); do truncate -s $((i * 7))M "$scratch/large/big$i.iso"; done

# min and median of RUNS wall times, in milliseconds
time_cmd() {
  "$@" >/dev/null 2>&1
  local t=()
  for _ in $(seq "$runs"); do
    local s e
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1
    e=$(date +%s%N)
    t+=($(((e - s) / 1000000)))
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%d %d\n", a[1], a[int((NR+1)/2)]}'
}


printf '%-34s %8s %8s\n' "command (ms)" "min" "median"
read -r dup_min dup_med < <(time_cmd "$bench" dup "$scratch/dups" 1)
printf '%-34s %8d %8d\n' "duplicate scan (ours)" "$dup_min" "$dup_med"
read -r jd_min jd_med < <(time_cmd jdupes -r -q -X size+=:1M "$scratch/dups")
printf '%-34s %8d %8d\n' "jdupes -r -q -X size+=:1M" "$jd_min" "$jd_med"
read -r rd_min rd_med < <(time_cmd rdfind -minsize 1048576 -dryrun true -makeresultsfile false "$scratch/dups")
printf '%-34s %8d %8d\n' "rdfind -minsize 1048576 -dryrun" "$rd_min" "$rd_med"
read -r h_min h_med < <(time_cmd "$bench" hash "$scratch/big.bin")
printf '%-34s %8d %8d\n' "full hash 1 GiB (ours)" "$h_min" "$h_med"
read -r b_min b_med < <(time_cmd b3sum --num-threads 1 --no-mmap "$scratch/big.bin")
printf '%-34s %8d %8d\n' "b3sum --num-threads 1 1 GiB" "$b_min" "$b_med"
read -r l_min l_med < <(time_cmd "$bench" large "$scratch/large" 10)
printf '%-34s %8d %8d\n' "large-file scan 100k files (ours)" "$l_min" "$l_med"
read -r f_min f_med < <(time_cmd find "$scratch/large" -type f -size +10485759c)
printf '%-34s %8d %8d\n' "find -type f -size +10485759c" "$f_min" "$f_med"

echo
echo "our duplicate scan / jdupes: $(awk "BEGIN {printf \"%.2f\", $dup_min / $jd_min}") (goal <= 1.4)"
echo "rdfind / our duplicate scan: $(awk "BEGIN {printf \"%.2f\", $rd_min / $dup_min}") (goal >= 2.5)"
echo "hash rate: ours $(awk "BEGIN {printf \"%.2f\", 1.073741824 / ($h_min / 1000)}") GB/s, b3sum $(awk "BEGIN {printf \"%.2f\", 1.073741824 / ($b_min / 1000)}") GB/s, ratio $(awk "BEGIN {printf \"%.2f\", $b_min / $h_min}") (goal >= 0.9)"
echo "large-file scan / find: $(awk "BEGIN {printf \"%.2f\", $l_min / $f_min}")"
"$bench" dup "$scratch/dups" 1
echo "jdupes sets: $(jdupes -r -q -X size+=:1M "$scratch/dups" | awk 'NF==0{n++} END{print n+0}')"
