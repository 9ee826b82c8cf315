#!/usr/bin/env bash
# The process list and the live telemetry as users get them, with CHILDREN
# extra processes on the machine (sleeps started here, ended at the end):
#  - a first list in a new process (zov-invoke get_top_processes, top 50 by
#    CPU) beside `ps -eo pid,comm,%cpu,rss --sort=-%cpu | head -50`, both as
#    whole processes, interleaved in a shuffled order each round
#    (bench/interleave.py); goal <= 1.5x ps;
#  - in one process at the page's 3 s pace: top 50 by CPU on the page's
#    handle and on a fresh handle beside a bare C loop over /proc/<pid>/stat;
#    goal <= 1.1x the loop;
#  - the telemetry at its 1.5 s pace beside a bare /proc/stat + /proc/meminfo
#    read.
# Min and median of each, judged on the minimum, with the load average.
#   ROUNDS=15 PACED_ROUNDS=20 CHILDREN=400 bash bench/run_process_bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
children="${CHILDREN:-400}"
rounds="${ROUNDS:-15}"
paced_rounds="${PACED_ROUNDS:-20}"

cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target paced_bench zov-invoke -j6 >/dev/null
bin="$root/build-release/bin"

sleepers=()
cleanup() { for p in "${sleepers[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
for _ in $(seq "$children"); do
  sleep 3600 &
  sleepers+=($!)
done

processes="$(ls -d /proc/[0-9]* 2>/dev/null | wc -l)"
printf 'Processes on the machine: %s (%s extra); load before: %s\n\n' "$processes" "$children" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"

printf 'A first list in a new process, whole processes, %s interleaved rounds (ms):\n' "$rounds"
out="$(python3 "$root/bench/interleave.py" "$rounds" \
  "zov-invoke=$bin/zov-invoke get_top_processes {\"sortBy\":\"cpu\",\"limit\":50}" \
  "ps=sh -c ps -eo pid,comm,%cpu,rss --sort=-%cpu | head -50")"
printf '%-12s %10s %10s %10s %10s %10s\n' "" "wall min" "wall med" "CPU min" "CPU med" "peak MiB"
awk '{ printf "%-12s %10s %10s %10s %10s %10s\n", $1, $2, $3, $4, $5, $6 }' <<<"$out"
ours_min="$(awk '$1 == "zov-invoke" { print $2 }' <<<"$out")"; ours_med="$(awk '$1 == "zov-invoke" { print $3 }' <<<"$out")"
ps_min="$(awk '$1 == "ps" { print $2 }' <<<"$out")"; ps_med="$(awk '$1 == "ps" { print $3 }' <<<"$out")"
ratio_min="$(awk -v a="$ours_min" -v b="$ps_min" 'BEGIN { printf "%.2f", a / b }')"
ratio_med="$(awk -v a="$ours_med" -v b="$ps_med" 'BEGIN { printf "%.2f", a / b }')"
verdict="$(awk -v r="$ratio_min" 'BEGIN { print (r <= 1.5 ? "met" : "NOT MET") }')"
printf 'against ps (wall min / median): %sx / %sx; goal <= 1.5x -> %s\n\n' "$ratio_min" "$ratio_med" "$verdict"

"$bin/paced_bench" --what=processes --rounds="$paced_rounds"
echo
"$bin/paced_bench" --what=telemetry --rounds="$paced_rounds"
