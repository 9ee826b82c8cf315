#!/usr/bin/env bash
# Builds the release preset, runs the process benchmark with 400 extra
# processes, and times `ps -eo pid,comm,pcpu,rss --sort=-rss` over the same
# number of extra processes, printing both side by side.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
children="${CHILDREN:-400}"
runs="${RUNS:-50}"

cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target process_bench >/dev/null

csv="$(mktemp)"
trap 'rm -f "$csv"' EXIT
"$root/build-release/bin/process_bench" --children="$children" --benchmark_format=csv \
  --benchmark_min_time=1 2>/dev/null >"$csv"

# name,iterations,real_time,cpu_time,time_unit,...
bench_us() { awk -F, -v n="\"$1\"" '$1 == n { print $3 }' "$csv"; }
polled="$(bench_us BM_TopProcesses_Polled)"
fresh="$(bench_us BM_TopProcesses_FreshHandle)"
telemetry="$(bench_us BM_LiveTelemetry)"

# The same load for ps: extra sleeping children of this shell.
pids=()
for _ in $(seq "$children"); do
  sleep 600 &
  pids+=("$!")
done
stop_children() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; }
trap 'stop_children; rm -f "$csv"' EXIT

ps -eo pid,comm,pcpu,rss --sort=-rss >/dev/null  # warm the caches
if command -v hyperfine >/dev/null; then
  ps_us="$(hyperfine -N --runs "$runs" --export-csv /dev/stdout 'ps -eo pid,comm,pcpu,rss --sort=-rss' 2>/dev/null |
    awk -F, 'NR == 2 { printf "%.1f", $2 * 1e6 }')"
else
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do ps -eo pid,comm,pcpu,rss --sort=-rss >/dev/null; done
  end=$(date +%s%N)
  ps_us="$(awk -v a="$start" -v b="$end" -v n="$runs" 'BEGIN { printf "%.1f", (b - a) / n / 1000 }')"
fi
processes="$(ps -e --no-headers | wc -l)"

printf '\nProcesses on the machine: %s (%s extra)\n\n' "$processes" "$children"
printf '%-44s %12s\n' "measurement" "µs per call"
printf '%-44s %12.1f\n' "top_processes, polled handle" "$polled"
printf '%-44s %12.1f\n' "top_processes, fresh handle" "$fresh"
printf '%-44s %12.1f\n' "ps -eo pid,comm,pcpu,rss --sort=-rss" "$ps_us"
printf '%-44s %12.1f\n' "get_live_telemetry" "$telemetry"
awk -v p="$polled" -v f="$fresh" -v s="$ps_us" \
  'BEGIN { printf "\nps / top_processes: %.1fx (polled), %.1fx (fresh handle)\n", s / p, s / f }'
