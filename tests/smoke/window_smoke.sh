#!/usr/bin/env bash
# Starts the real program on the current X display (run it under xvfb-run):
# the window found by its exact title at 1280 × 820, the overview page showing
# this machine's host name and memory use fetched through the real command
# channel and a live chart that moves, a screenshot, SIGTERM → exit 0; then a
# --tray launch whose window stays unmapped. The start-up update check goes to
# a loopback server only.
#   window_smoke.sh <zov-avoduz> <output folder>
set -euo pipefail
bin="$1"
out="$2"
win_name=smoke
# shellcheck source=window.sh
source "$(dirname "${BASH_SOURCE[0]}")/window.sh"
fail() { win_fail "$@"; }
win_begin

# Reads one figure out of the page text the probe saw: host, memory, samples, failures.
probe() {
  case "$1" in
    host) win_match 'PC 종합 건강 점수\n([^\n]*)\n가동' ;;
    memory) win_match 'RAM 사용 (\d+)%' ;;
    available) win_match '가용 RAM: ([0-9.]+ [GMK]?B)' ;;
    samples) win_match '최근 (\d+)샘플' ;;
    failures) win_text | grep -c '실패: ' ;;
  esac 2>/dev/null
}
no_failure_toast() { [ "$(probe failures)" = "0" ]; }

# --- a visible start ---
win_start "$bin"
geometry="$(xwininfo -id "$win_id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')"
[ "$geometry" = "1280x820" ] || fail "window is $geometry, expected 1280x820"
host="$(cat /proc/sys/kernel/hostname)"
shown_host="$(probe host)"
[ "$shown_host" = "$host" ] || fail "the overview shows host '$shown_host', expected '$host'"
# Memory use as the page shows it against the kernel's figures (the two are
# read a moment apart, so a few points of difference are allowed).
read -r total avail < <(awk '/^MemTotal:/ {t=$2} /^MemAvailable:/ {a=$2} END {print t, a}' /proc/meminfo)
expected=$(( (total - avail) * 100 / total ))
shown="$(probe memory)"
[ -n "$shown" ] || fail "no memory figure on the overview"
diff=$(( shown > expected ? shown - expected : expected - shown ))
[ "$diff" -le 8 ] || fail "the overview shows RAM use $shown %, the kernel says $expected %"
[ -n "$(probe available)" ] || fail "no available memory on the overview"
# The live chart moves: the sample count grows with the 1.5 s telemetry poll.
first="$(probe samples)"
[ -n "$first" ] || fail "no sample count on the overview"
moved() { second="$(probe samples)"; [ -n "$second" ] && [ "$second" -gt "$first" ]; }
second=""
wait_for 60 moved || fail "the live chart did not move ($first → $second samples)"
# Every start-up command answers: a failure toast is a failed start.
no_failure_toast || fail "a start-up command failed: $(win_text | grep '실패: ' | head -n 3)"
sleep 0.5
win_shot "$out/window_smoke.png"
win_stop
echo "smoke: visible start ok ($geometry, host $shown_host, RAM $shown %, $first → $second samples, screenshot $out/window_smoke.png)"

# --- a hidden start ---
win_start "$bin" --tray
wait_for 60 win_page_loaded || fail "the hidden window's page never loaded"
wid="$(win_window_id)"
if [ -n "$wid" ] && win_mapped "$wid"; then
  fail "--tray start shows the window"
fi
win_stop
echo "smoke: --tray start ok (window not mapped)"
echo "smoke: 2 passed, 0 failed"
