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
title='ZOV_AVODUZ — Windows PC 진단 및 유지보수'
export LANG="${LANG:-C.UTF-8}"
[ -n "${DISPLAY:-}" ] || { echo "smoke: no display (run under xvfb-run -a)"; exit 1; }

work="$(mktemp -d)"
pid=""
update_server=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [ -n "$update_server" ]; then kill "$update_server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export LOCALAPPDATA="$work/local" APPDATA="$work/roaming" USERPROFILE="$work/home"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$LOCALAPPDATA" "$APPDATA" "$USERPROFILE" "$LOCALAPPDATA/ZOV_AVODUZ"

# A loopback update server with a manifest of the running version, named by
# the sandbox's settings, so that the start-up check never leaves the machine.
node -e '
  const http = require("http");
  const manifest = JSON.stringify({ version: "1.3.1", releaseDate: "2026-12-15", notes: "", downloadUrl: "", sha256: "", sizeBytes: 0 });
  const s = http.createServer((req, res) => { res.writeHead(200, { "content-type": "application/json" }); res.end(manifest); });
  s.listen(0, "127.0.0.1", () => { require("fs").writeFileSync(process.argv[1], String(s.address().port)); });
' "$work/update_port" &
update_server=$!
for _ in $(seq 50); do [ -s "$work/update_port" ] && break; sleep 0.1; done
[ -s "$work/update_port" ] || { echo "smoke: FAILED: the loopback update server did not start"; exit 1; }
cat > "$LOCALAPPDATA/ZOV_AVODUZ/settings.json" <<JSON
{
  "autoStartWindows": false,
  "autoStartBlackbox": false,
  "scheduleEnabled": false,
  "scheduleMode": "on_boot",
  "scheduleTime": "09:00",
  "scheduleWeekday": 1,
  "taskLogCheck": true,
  "taskSafeClean": false,
  "taskSaveReport": true,
  "lastRunAt": null,
  "lastRunSummary": null,
  "lastReportPath": null,
  "reportsDir": "",
  "updateServerUrl": "http://127.0.0.1:$(cat "$work/update_port")/latest.json",
  "autoCheckUpdates": true
}
JSON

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
page_loaded() { grep -q '"state":"loaded"' "$work/probe" 2>/dev/null; }
# Reads one figure out of the page text the probe saw: host, memory, samples, failures.
probe() {
  node -e '
    const p = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const t = p.text || "";
    const pick = (re) => { const m = t.match(re); return m ? m[1] : ""; };
    const what = process.argv[2];
    if (what === "host") console.log(pick(/PC 종합 건강 점수\n([^\n]*)\n가동/));
    else if (what === "memory") console.log(pick(/RAM 사용 (\d+)%/));
    else if (what === "available") console.log(pick(/가용 RAM: ([0-9.]+ [GMK]?B)/));
    else if (what === "samples") console.log(pick(/최근 (\d+)샘플/));
    else if (what === "failures") console.log((t.match(/실패: /g) || []).length);
  ' "$work/probe" "$1" 2>/dev/null
}
no_failure_toast() { [ "$(probe failures)" = "0" ]; }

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
wait_for 60 page_loaded || fail "the page never showed the overview: $(cat "$work/probe" 2>/dev/null)"
host="$(cat /proc/sys/kernel/hostname)"
shown_host="$(probe host)"
[ "$shown_host" = "$host" ] || fail "the overview shows host '$shown_host', expected '$host'"
# Memory use as the page shows it against the kernel's figures (the two are
# read a moment apart, so a few points of difference are allowed).
read -r total avail < <(awk '/^MemTotal:/ {t=$2} /^MemAvailable:/ {a=$2} END {print t, a}' /proc/meminfo)
expected=$(( (total - avail) * 100 / total ))
shown="$(probe memory)"
[ -n "$shown" ] || fail "no memory figure on the overview: $(cat "$work/probe")"
diff=$(( shown > expected ? shown - expected : expected - shown ))
[ "$diff" -le 8 ] || fail "the overview shows RAM use $shown %, the kernel says $expected %"
[ -n "$(probe available)" ] || fail "no available memory on the overview: $(cat "$work/probe")"
# The live chart moves: the sample count grows with the 1.5 s telemetry poll.
first="$(probe samples)"
sleep 3.5
second="$(probe samples)"
[ -n "$first" ] && [ -n "$second" ] && [ "$second" -gt "$first" ] || fail "the live chart did not move ($first → $second samples)"
# Start-up toasts of commands this build does not answer yet fade after 4.5 s.
wait_for 10 no_failure_toast || true
sleep 0.5
mkdir -p "$out"
import -window "$wid" "$out/window_smoke.png" || fail "screenshot failed"
colours="$(identify -format '%k' "$out/window_smoke.png")"
[ "$colours" -gt 16 ] || fail "the screenshot has only $colours colours"
stop_app
echo "smoke: visible start ok ($geometry, host $shown_host, RAM $shown %, $first → $second samples, screenshot $out/window_smoke.png)"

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
