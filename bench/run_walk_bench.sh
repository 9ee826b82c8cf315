#!/usr/bin/env bash
# The measuring walk beside du -sb and gdu on the same generated tree (200k
# files in 420 folders by default), warm cache, all as whole processes
# (walk_bench with one walk), interleaved in a shuffled order each round
# (bench/interleave.py). gdu runs as users run it (all cores) and on two
# cores; the walk lists folders on two threads, as its design fixes, so the
# all-core figure is shown beside the goal, not held to it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
files="${FILES:-200000}"
runs="${RUNS:-15}"
cd "$root"

if ! command -v gdu >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq gdu >/dev/null
fi
cmake --preset release >/dev/null
cmake --build --preset release --target walk_bench >/dev/null
bin="$root/build-release/bin"

tree="${TREE:-}"
if [ -z "$tree" ]; then
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/zov-walk-bench.XXXXXX")"
  trap 'rm -rf "$scratch"' EXIT
  tree="$scratch/tree"
  python3 "$root/bench/make_tree.py" "$tree" "$files"
fi

check="$("$bin/walk_bench" "$tree" 1)"
oracle="$(find "$tree" \! -type d \! -type l -printf '%s\n' | awk '{ s += $1; n++ } END { print s, n }')"
echo "tree: $tree ($files files); $(nproc) cores"
echo "walk: $(awk '$1 == "bytes" { print $2 }' <<<"$check") bytes, $(awk '$1 == "files" { print $2 }' <<<"$check") files; find: $oracle"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
out="$(python3 "$root/bench/interleave.py" "$runs" \
  "walk=$bin/walk_bench $tree 1" \
  "du=du -sb $tree" \
  "gdu_all=gdu -n -p -a $tree" \
  "gdu_2=gdu -n -p -a -m 2 $tree")"
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A wmin wmed cmin cmed
while read -r label a b c d _; do
  wmin[$label]=$a wmed[$label]=$b cmin[$label]=$c cmed[$label]=$d
done <<<"$out"
printf '\n%-36s %9s %9s %9s %9s\n' "command (ms, $runs interleaved runs)" "min" "median" "cpu min" "cpu med"
row() { printf '%-36s %9.1f %9.1f %9.1f %9.1f\n' "$1" "${wmin[$2]}" "${wmed[$2]}" "${cmin[$2]}" "${cmed[$2]}"; }
row "measuring walk (2 listing threads)" walk
row "du -sb" du
row "gdu -n -p -a (all cores)" gdu_all
row "gdu -n -p -a -m 2" gdu_2
ratio() {
  awk -v a="${wmin[walk]}" -v b="${wmin[$1]}" -v c="${wmed[walk]}" -v d="${wmed[$1]}" -v g="$2" -v n="$3" 'BEGIN {
    r = a / b; printf "walk / %-22s %.2fx min, %.2fx median", n, r, c / d
    if (g != "") printf "; goal <= %s -> %s", g, (r <= g ? "met" : "NOT MET")
    printf "\n" }'
}
echo
ratio du 1.0 "du"
ratio gdu_2 0.8 "gdu on 2 cores"
ratio gdu_all "" "gdu on all cores"
echo "(the walk's two listing threads are fixed by its design; gdu on all cores uses $(nproc))"
