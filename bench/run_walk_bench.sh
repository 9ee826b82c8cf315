#!/usr/bin/env bash
# The measuring walk beside du -sb and gdu on two cores, on the same
# generated tree (200k files in 420 folders by default), warm cache. Each
# command runs RUNS times; min and median wall times are printed with the
# ratios of the walk to each peer.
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

tree="${TREE:-}"
if [ -z "$tree" ]; then
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/zov-walk-bench.XXXXXX")"
  trap 'rm -rf "$scratch"' EXIT
  tree="$scratch/tree"
  python3 "$root/bench/make_tree.py" "$tree" "$files"
fi

# min and median of RUNS wall times of a command, in milliseconds
time_cmd() {
  local t=()
  for _ in $(seq "$runs"); do
    local s e
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1
    e=$(date +%s%N)
    t+=("$(( (e - s) / 1000 ))")
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f %.1f\n", a[1] / 1000, a[int((NR + 1) / 2)] / 1000 }'
}

du -sb "$tree" >/dev/null; find "$tree" -printf "" # warm the caches
out="$("$root/build-release/bin/walk_bench" "$tree" "$runs")"
walk_min="$(awk '$1 == "min_ms" { print $2 }' <<<"$out")"
walk_med="$(awk '$1 == "median_ms" { print $2 }' <<<"$out")"
read -r du_min du_med < <(time_cmd du -sb "$tree")
read -r gdu_min gdu_med < <(time_cmd gdu -n -p -a -m 2 "$tree")

oracle="$(find "$tree" \! -type d \! -type l -printf '%s\n' | awk '{ s += $1; n++ } END { print s, n }')"
echo "tree: $tree ($files files)"
echo "walk: $(awk '$1 == "bytes" { print $2 }' <<<"$out") bytes, $(awk '$1 == "files" { print $2 }' <<<"$out") files; find: $oracle"
printf '%-28s %10s %10s\n' command min_ms median_ms
printf '%-28s %10s %10s\n' "measure_dir_size (2 threads)" "$walk_min" "$walk_med"
printf '%-28s %10s %10s\n' "du -sb" "$du_min" "$du_med"
printf '%-28s %10s %10s\n' "gdu -n -p -a -m 2" "$gdu_min" "$gdu_med"
awk -v w="$walk_med" -v d="$du_med" -v g="$gdu_med" \
  'BEGIN { printf "walk / du  = %.2f (goal <= 1.0)\nwalk / gdu = %.2f (goal <= 0.8)\n", w / d, w / g }'
