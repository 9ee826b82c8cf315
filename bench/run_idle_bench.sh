#!/usr/bin/env bash
# The window at rest, under Xvfb: the CPU time the program (its own process
# and its web process together) spends per second while it sits on the
# overview with the default settings (the black box recording, the live
# chart polling), beside the bare WebKitGTK window of the start-up bench at
# rest. Each run starts the program, lets it settle for 8 s, then reads the
# processes' user and system time over SECONDS_AT_REST (10) seconds. One
# warm-up run of each, then RUNS rounds in an order shuffled anew (seeded);
# prints min and median of both in ms of CPU per second of rest.
#   RUNS=5 bash bench/run_idle_bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${RUNS:-5}"
rest="${SECONDS_AT_REST:-10}"
cd "$root"
# shellcheck source=startup/window_bench.sh
source bench/startup/window_bench.sh

bench_on_own_display zov-avoduz bare_webkit_window -- "$0" "$@"

export LANG="${LANG:-C.UTF-8}"
app="$root/build-release/bin/zov-avoduz"
bare="$root/build-release/bin/bare_webkit_window"
bench_scratch

ticks_per_s="$(getconf CLK_TCK)"
# User plus system time (clock ticks) of a process and its children that
# are still running.
cpu_ticks() {
  local total=0 p t
  for p in "$1" $(pgrep -P "$1" || true); do
    t="$(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0)"
    total=$((total + t))
  done
  echo "$total"
}

run_one() {
  local kind="$1" before after
  bench_fresh_home "$work"
  if [ "$kind" = app ]; then "$app" 2>/dev/null & else BENCH_BARE_CPU_PAINT=1 "$bare" 2>/dev/null & fi
  pid=$!
  sleep 8
  before="$(cpu_ticks "$pid")"
  sleep "$rest"
  after="$(cpu_ticks "$pid")"
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  # ms of CPU per second at rest
  awk -v d="$((after - before))" -v hz="$ticks_per_s" -v s="$rest" 'BEGIN { printf "%.1f\n", d * 1000 / hz / s }'
}

run_one bare >/dev/null
run_one app >/dev/null
: > "$work/app.cpu" && : > "$work/bare.cpu"
RANDOM=23
for i in $(seq "$runs"); do
  if (( RANDOM % 2 )); then order="bare app"; else order="app bare"; fi
  for kind in $order; do run_one "$kind" >> "$work/$kind.cpu"; done
  echo "run $i ($order): bare $(tail -n1 "$work/bare.cpu") · app $(tail -n1 "$work/app.cpu") ms of CPU per second at rest" >&2
done
read -r a_min a_med < <(bench_min_median "$work/app.cpu")
read -r b_min b_med < <(bench_min_median "$work/bare.cpu")
echo "CPU at rest (ms per s, program and web process): app min $a_min median $a_med · bare min $b_min median $b_med"
echo "no goal is set for this figure: the bare window, which draws nothing after its first frame, is the floor"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
