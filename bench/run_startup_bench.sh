#!/usr/bin/env bash
# Start-up benchmark under Xvfb: the time from starting the program to the
# overview's first data on screen (the page's own first-data mark: the epoch
# time by which the first frame that shows the system overview has been
# painted), and the memory of all its processes 5 s later (PSS, and the
# private part alone, which other programs on the machine do not change),
# each beside a bare
# WebKitGTK 4.1 window loading a trivial Korean page (bench/startup/bare_window.c,
# which marks its first painted frame the same way). The bare window paints
# on the CPU and has the program's cache model and engine settings
# (the like-for-like yardstick; BENCH_BARE_CPU_PAINT=0 gives it GPU
# compositing instead); the bench stops when the two web processes run with
# different JSC_ or WEBKIT_ settings. One warm-up run of
# each, then RUNS rounds, each running the two in an order shuffled anew
# (seeded); prints min and median of both, the ratios, the goals (first
# data <= 1.25x, PSS <= 1.2x, judged on the minimum), and where the time
# goes: the median of each step of the start, from the page's own marks. The whole run has a
# session bus of its own, so the bus and accessibility daemons that GTK
# starts end with it.
#   RUNS=7 bash bench/run_startup_bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${RUNS:-7}"
cd "$root"
# shellcheck source=startup/window_bench.sh
source bench/startup/window_bench.sh

bench_on_own_display zov-avoduz bare_webkit_window -- "$0" "$@"

export LANG="${LANG:-C.UTF-8}"
export BENCH_BARE_CPU_PAINT="${BENCH_BARE_CPU_PAINT:-1}"
app="$root/build-release/bin/zov-avoduz"
bare="$root/build-release/bin/bare_webkit_window"
bench_scratch

now_ms() { date +%s%3N; }

# The process and all its descendants (the web and network processes).
tree() {
  local list="$1" next
  while :; do
    next="$(ps -eo pid=,ppid= | awk -v l=" $list " '{ if (index(l, " " $2 " ") && !index(l, " " $1 " ")) printf " %s", $1 }')"
    [ -z "$next" ] && break
    list="$list$next"
  done
  echo "$list"
}

# "PSS-kB private-kB main-PSS-kB web-PSS-kB": PSS and private memory summed
# over the process and its descendants, then the PSS of the program's own
# process and of its web process alone.
memory_kb() {
  local pss=0 own=0 main=0 web=0 p v
  for p in $(tree "$1"); do
    read -r v w < <(awk '/^Pss:/ {p = $2} /^Private_(Clean|Dirty):/ {o += $2} END {print p + 0, o + 0}' \
      "/proc/$p/smaps_rollup" 2>/dev/null || echo "0 0")
    pss=$((pss + ${v:-0}))
    own=$((own + ${w:-0}))
    [ "$p" = "$1" ] && main=${v:-0}
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = WebKitWebProces ] && web=$((web + ${v:-0}))
  done
  echo "$pss $own $main $web"
}

# Waits for the first-data mark; prints "milliseconds PSS-kB private-kB" for one run.
run_one() {
  local kind="$1" mark="$work/mark" probe="$work/probe" start first
  rm -f "$mark" "$probe"
  bench_fresh_home "$work"
  start="$(now_ms)"
  if [ "$kind" = app ]; then
    ZOV_SHELL_PROBE_FILE="$probe" "$app" &
  else
    BENCH_MARK_FILE="$mark" "$bare" &
  fi
  pid=$!
  for _ in $(seq 600); do
    if [ "$kind" = app ] && [ -f "$probe" ]; then
      first="$(grep -o '"firstData":"[0-9]*"' "$probe" | grep -o '[0-9][0-9]*' || true)"
      [ -n "$first" ] && break
    elif [ "$kind" = bare ] && [ -s "$mark" ]; then
      first="$(cut -d' ' -f1 "$mark")"
      break
    fi
    sleep 0.05
  done
  [ -n "${first:-}" ] || { echo "bench: $kind never marked its first frame" >&2; exit 1; }
  sleep 5
  local memory p
  memory="$(memory_kb "$pid")"
  for p in $(tree "$pid"); do
    if [ "$(cat "/proc/$p/comm" 2>/dev/null)" = WebKitWebProces ]; then
      tr '\0' '\n' < "/proc/$p/environ" | grep -E '^(JSC|WEBKIT)_' | sort | tr '\n' ' ' > "$work/$kind.engine" || true
    fi
  done
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  phases "$kind" "$start" "$first" >> "$work/$kind.phases"
  echo "$((first - start)) $memory"
}

# One run's phases in ms: start to the page's start (the program and its web
# process up), to the script running, to the first render begun (the
# overview answered), to the data committed (the render), to the frame
# begun (layout), to the frame painted; "-" where the bare page has no such step.
phases() {
  python3 - "$1" "$2" "$3" "$work/probe" "$work/mark" <<'PY'
import json, sys
kind, start, first, probe, mark = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
if kind == "app":
    p = json.load(open(probe))
    marks = {m["name"]: m["at"] for m in p.get("marks") or []}
    steps = [start, p["origin"], marks.get("zov:script"), marks.get("zov:render"), marks.get("zov:commit"), marks.get("zov:frame"), first]
else:
    _, origin, script, frame = (int(v) for v in open(mark).read().split())
    steps = [start, origin, script, None, None, frame, first]
out, last = [], start
for t in steps[1:]:
    if t is None:
        out.append("-")
        continue
    out.append(str(t - last))
    last = t
print(" ".join(out))
PY
}

: > "$work/app" && : > "$work/bare"
run_one bare >/dev/null
run_one app >/dev/null
RANDOM=19
for i in $(seq "$runs"); do
  if (( RANDOM % 2 )); then order="bare app"; else order="app bare"; fi
  for kind in $order; do run_one "$kind" >> "$work/$kind"; done
  echo "run $i ($order): bare $(tail -n1 "$work/bare") · app $(tail -n1 "$work/app") (ms, PSS kB, private kB, main and web process PSS kB)" >&2
done

# Median of each phase over the rounds (after the warm-up).
phase_medians() {
  python3 - "$1" <<'PY'
import sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()][1:]
names = ["up", "script", "answer", "render", "layout", "paint"]
out = []
for i, name in enumerate(names):
    vals = sorted(int(r[i]) for r in rows if r[i] != "-")
    out.append(f"{name} {vals[len(vals) // 2] if vals else '-'}")
print(" · ".join(out))
PY
}

if ! cmp -s "$work/app.engine" "$work/bare.engine"; then
  echo "bench: the web processes differ in their engine settings (app: $(cat "$work/app.engine"); bare: $(cat "$work/bare.engine")): not like for like" >&2
  exit 1
fi

read -r at_min at_med < <(bench_min_median "$work/app" 1)
read -r bt_min bt_med < <(bench_min_median "$work/bare" 1)
read -r am_min am_med < <(bench_min_median "$work/app" 2)
read -r bm_min bm_med < <(bench_min_median "$work/bare" 2)
read -r au_min au_med < <(bench_min_median "$work/app" 3)
read -r bu_min bu_med < <(bench_min_median "$work/bare" 3)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "first data on screen (ms): app min $at_min median $at_med · bare min $bt_min median $bt_med · ratio min $(ratio "$at_min" "$bt_min") median $(ratio "$at_med" "$bt_med")"
echo "PSS 5 s later (kB):        app min $am_min median $am_med · bare min $bm_min median $bm_med · ratio min $(ratio "$am_min" "$bm_min") median $(ratio "$am_med" "$bm_med")"
echo "private 5 s later (kB):    app min $au_min median $au_med · bare min $bu_min median $bu_med · ratio min $(ratio "$au_min" "$bu_min") median $(ratio "$au_med" "$bu_med")"
read -r ap_min ap_med < <(bench_min_median "$work/app" 4)
read -r bp_min bp_med < <(bench_min_median "$work/bare" 4)
read -r aw_min aw_med < <(bench_min_median "$work/app" 5)
read -r bw_min bw_med < <(bench_min_median "$work/bare" 5)
echo "  main process PSS (kB):   app min $ap_min median $ap_med · bare min $bp_min median $bp_med"
echo "  web process PSS (kB):    app min $aw_min median $aw_med · bare min $bw_min median $bw_med"
echo "where the time goes (median ms; up: start to the page's start, the program and its web process up;"
echo "  script: to the script running; answer: to the overview answered, the render begun; render: to the"
echo "  data committed; layout: to the frame begun; paint: to the frame painted):"
echo "  app:  $(phase_medians "$work/app.phases")"
echo "  bare: $(phase_medians "$work/bare.phases")"
goal() { awk -v a="$1" -v b="$2" -v g="$3" -v n="$4" 'BEGIN { r = a / b; printf "goal %s <= %.2fx the bare window: %.2fx -> %s\n", n, g, r, (r <= g ? "met" : "NOT MET") }'; }
goal "$at_min" "$bt_min" 1.25 "first data"
goal "$am_min" "$bm_min" 1.2 "PSS"
echo "bare window painting: $([ "$BENCH_BARE_CPU_PAINT" = 1 ] && echo "on the CPU, as the program" || echo "with GPU compositing")"
echo "engine settings of both web processes: $(cat "$work/app.engine")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
