#!/usr/bin/env bash
# Starts the real program on the current X display (run it under xvfb-run):
# the window found by its exact title at 1280 × 820, the page's settings
# fetched through the real command channel, a screenshot, SIGTERM → exit 0;
# then a --tray launch whose window stays unmapped.
#   window_smoke.sh <zov-avoduz> <output folder>
set -euo pipefail
bin="$1"
out="$2"
title='ZOV_AVODUZ — Windows PC 진단 및 유지보수'
export LANG="${LANG:-C.UTF-8}"
[ -n "${DISPLAY:-}" ] || { echo "smoke: no display (run under xvfb-run -a)"; exit 1; }

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export LOCALAPPDATA="$work/local" APPDATA="$work/roaming" USERPROFILE="$work/home"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$LOCALAPPDATA" "$APPDATA" "$USERPROFILE"

fail() { echo "smoke: FAILED: $*"; exit 1; }

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

window_id() { xdotool search --name "^${title}\$" 2>/dev/null | head -n1; }
has_window() { [ -n "$(window_id)" ]; }
page_loaded() { grep -q '"state":"loaded"' "$work/probe" 2>/dev/null || grep -q '^{"state":"loaded"' "$work/probe" 2>/dev/null; }

start_app() {
  rm -f "$work/probe"
  ZOV_SHELL_PROBE_FILE="$work/probe" "$bin" "$@" &
  pid=$!
}

stop_app() {
  kill -TERM "$pid"
  local rc=0
  wait "$pid" || rc=$?
  pid=""
  [ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM (expected 0)"
}

# --- a visible start ---
start_app
wait_for 60 has_window || fail "no window titled '$title'"
wid="$(window_id)"
wait_for 30 sh -c "xwininfo -id $wid | grep -q 'Map State: IsViewable'" || fail "window not mapped"
geometry="$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')"
[ "$geometry" = "1280x820" ] || fail "window is $geometry, expected 1280x820"
wait_for 60 page_loaded || fail "the page never showed the settings: $(cat "$work/probe" 2>/dev/null)"
grep -q 'autoStartBlackbox' "$work/probe" || fail "settings keys missing from the page: $(cat "$work/probe")"
grep -q 'scheduled_reports' "$work/probe" || fail "reportsDir missing from the page: $(cat "$work/probe")"
sleep 0.5
mkdir -p "$out"
import -window "$wid" "$out/window_smoke.png" || fail "screenshot failed"
colours="$(identify -format '%k' "$out/window_smoke.png")"
[ "$colours" -gt 16 ] || fail "the screenshot has only $colours colours"
stop_app
echo "smoke: visible start ok ($geometry, settings shown, screenshot $out/window_smoke.png)"

# --- a hidden start ---
start_app --tray
wait_for 60 page_loaded || fail "the hidden window's page never loaded: $(cat "$work/probe" 2>/dev/null)"
wid="$(window_id)"
if [ -n "$wid" ] && xwininfo -id "$wid" | grep -q 'Map State: IsViewable'; then
  fail "--tray start shows the window"
fi
stop_app
echo "smoke: --tray start ok (window not mapped)"
echo "smoke: 2 passed, 0 failed"
