#!/usr/bin/env bash
# Builds the release preset and runs the process benchmark with 400 extra
# processes. Every measurement, ps and a bare C loop over /proc/<pid>/stat
# included, is timed by the same benchmark in the same run and reported as
# the fastest and the median of REPS repetitions.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
children="${CHILDREN:-400}"
reps="${REPS:-15}"

cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target process_bench -j6 >/dev/null

csv="$(mktemp)"
trap 'rm -f "$csv"' EXIT
"$root/build-release/bin/process_bench" --children="$children" --benchmark_format=csv \
  --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 2>/dev/null >"$csv"

# name,iterations,real_time,cpu_time,time_unit,...  ("BM_X_median", "BM_X_min")
stat_us() { awk -F, -v n="\"$1_$2\"" '$1 == n { print $3 }' "$csv"; }
# This process's own CPU time (ps runs as a child: its own time is not in it).
cpu_us() { awk -F, -v n="\"$1_$2\"" '$1 == n { print $4 }' "$csv"; }
processes="$(ls -d /proc/[0-9]* 2>/dev/null | wc -l)"

printf '\nProcesses on the machine while measuring: about %s (%s extra), %s repetitions\n\n' \
  "$((processes + children))" "$children" "$reps"
printf '%-40s %12s %12s %12s %12s\n' "measurement (µs per call)" "fastest" "median" "CPU fastest" "CPU median"
row() {
  printf '%-40s %12.1f %12.1f %12.1f %12.1f\n' "$1" "$(stat_us "$2" min)" "$(stat_us "$2" median)" \
    "$(cpu_us "$2" min)" "$(cpu_us "$2" median)"
}
row "bare C loop over /proc/<pid>/stat" BM_BareProcStatLoop
row "SystemInfo::refresh_processes" BM_RefreshProcesses
row "top_processes, polled handle" BM_TopProcesses_Polled
row "top_processes, fresh handle" BM_TopProcesses_FreshHandle
row "ps -eo pid,comm,pcpu,rss --sort=-rss" BM_Ps
row "get_live_telemetry" BM_LiveTelemetry
ratio() { awk -v a="$(stat_us "$1" "$3")" -v b="$(stat_us "$2" "$3")" 'BEGIN { printf "%.2f", a / b }'; }
cpu_ratio() { awk -v a="$(cpu_us "$1" "$3")" -v b="$(cpu_us "$2" "$3")" 'BEGIN { printf "%.2f", a / b }'; }
printf '\nagainst the bare loop (fastest / median):\n'
printf '  refresh_processes        %sx / %sx\n' "$(ratio BM_RefreshProcesses BM_BareProcStatLoop min)" \
  "$(ratio BM_RefreshProcesses BM_BareProcStatLoop median)"
printf '  top_processes, polled    %sx / %sx\n' "$(ratio BM_TopProcesses_Polled BM_BareProcStatLoop min)" \
  "$(ratio BM_TopProcesses_Polled BM_BareProcStatLoop median)"
printf '  ps                       %sx / %sx\n' "$(ratio BM_Ps BM_BareProcStatLoop min)" \
  "$(ratio BM_Ps BM_BareProcStatLoop median)"
printf 'in CPU time of this process (fastest / median):\n'
printf '  refresh_processes        %sx / %sx\n' "$(cpu_ratio BM_RefreshProcesses BM_BareProcStatLoop min)" \
  "$(cpu_ratio BM_RefreshProcesses BM_BareProcStatLoop median)"
printf '  top_processes, polled    %sx / %sx\n' "$(cpu_ratio BM_TopProcesses_Polled BM_BareProcStatLoop min)" \
  "$(cpu_ratio BM_TopProcesses_Polled BM_BareProcStatLoop median)"
printf 'load average while measuring: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
