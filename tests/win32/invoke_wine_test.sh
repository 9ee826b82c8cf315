#!/usr/bin/env bash
# zov-invoke.exe under Wine, from outside: the default record on a fresh data
# folder, the overview with the machine's real figures, and the settings
# round trip through settings.json and the per-user Run value.
#   invoke_wine_test.sh WINE ZOV-INVOKE.EXE
# Needs the Wine prefix scripts/test-windows prepares.
set -euo pipefail
wine="$1"
exe_host="$2"
if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "invoke_wine_test: no prepared Wine prefix; run through scripts/test-windows" >&2
  exit 2
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/../support/line_session.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/zov-invoke-wine.XXXXXX")"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
cleanup() {
  # The value is absent at the start (checked below): leave it so.
  timeout 60 "$wine" reg delete "$run_key" /v ZOV_AVODUZ /f >/dev/null 2>&1 </dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Host paths as Wine's drive Z: sees them.
win_path() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }
local_host="$work/local"
mkdir -p "$local_host"
local_win="$(win_path "$local_host")"
exe_win="$(win_path "$exe_host")"
# cmd.exe carries the paths unquoted below.
case "$local_win$exe_win" in
  *[[:space:]\&\|\<\>^%\"]*) fail "paths unusable on a cmd.exe line: $local_win $exe_win" ;;
esac

# Wine sets LOCALAPPDATA from the prefix's profile whatever the host's
# environment says, so it is set inside the Windows side by cmd.exe; the
# calls come as lines on standard input. Output goes to a file: a Wine child
# that outlives the program could hold a pipe open.
invoke() {
  printf '%s\n' "$@" >"$work/in.txt"
  timeout --kill-after=5 60 "$wine" cmd /c "set LOCALAPPDATA=$local_win&& $exe_win" \
    <"$work/in.txt" >"$work/out.txt" 2>"$work/err.txt" || true
  tr -d '\r' <"$work/out.txt"
}
run_value() {
  timeout --kill-after=5 60 "$wine" reg query "$run_key" /v ZOV_AVODUZ >"$work/reg.txt" 2>&1 </dev/null || return 1
  tr -d '\r' <"$work/reg.txt" | sed -n 's/^ *ZOV_AVODUZ *REG_SZ *//p'
}

data_dir="$local_host/ZOV_AVODUZ"
reports_json="$(printf '%s' "$local_win\\ZOV_AVODUZ\\scheduled_reports" | sed 's/\\/\\\\/g')"
record() {  # autoStartWindows scheduleMode scheduleTime
  printf '{"autoStartWindows":%s,"autoStartBlackbox":true,"scheduleEnabled":false,"scheduleMode":"%s","scheduleTime":"%s","scheduleWeekday":1,"taskLogCheck":true,"taskSafeClean":false,"taskSaveReport":true,"lastRunAt":null,"lastRunSummary":null,"lastReportPath":null,"reportsDir":"%s","updateServerUrl":"https://updates.zov-avoduz.example/latest.json","autoCheckUpdates":true}' \
    "$1" "$2" "$3" "$reports_json"
}

# A fresh data folder: the defaults, nothing written but the reports folder.
if run_value >/dev/null; then
  trap 'rm -rf "$work"' EXIT
  fail "the prefix already has a Run value ZOV_AVODUZ"
fi
out="$(invoke get_app_settings)"
[ "$out" = "OK $(record false on_boot 09:00)" ] || fail "default record: $out $(cat "$work/err.txt")"
[ -d "$data_dir/scheduled_reports" ] || fail "no scheduled_reports folder"
[ ! -e "$data_dir/settings.json" ] || fail "loading created settings.json"

# The overview answers this machine's figures.
out="$(invoke get_system_overview)"
case "$out" in 'OK {"hostName":"'?*) ;; *) fail "overview: $out $(cat "$work/err.txt")" ;; esac
for pattern in '"osName":"Windows"' '"cpuCores":[1-9]' '"totalMemoryBytes":[1-9]' '"availableMemoryBytes":[1-9]' \
               '"mountPoint":"C:\\\\"' '"totalBytes":[1-9]'; do
  grep -Eq "$pattern" <<<"$out" || fail "overview lacks $pattern: $out"
done

# Saving with start-up on: the file is replaced, the Run value names this
# executable, and a second process reads the same record back.
saved="$(record true daily 07:05)"
out="$(invoke "save_app_settings {\"settings\":$(record true daily 7:5)}")"
[ "$out" = "OK $saved" ] || fail "save answered: $out $(cat "$work/err.txt")"
grep -q '"scheduleTime": "07:05"' "$data_dir/settings.json" || fail "settings.json not saved"
leftovers="$(find "$data_dir" -maxdepth 1 -type f ! -name settings.json)"
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"
value="$(run_value)" || fail "no Run value after saving: $(cat "$work/reg.txt")"
[ "$value" = "\"$exe_win\" --tray" ] || fail "Run value: $value"
out="$(invoke get_app_settings)"
[ "$out" = "OK $saved" ] || fail "read back: $out"

# Start-up off: the Run value goes, the file follows.
out="$(invoke "save_app_settings {\"settings\":$(record false daily 07:05)}")"
[ "$out" = "OK $(record false daily 07:05)" ] || fail "second save answered: $out"
run_value >/dev/null && fail "Run value still present: $(cat "$work/reg.txt")"
grep -q '"autoStartWindows": false' "$data_dir/settings.json" || fail "settings.json not replaced"
# A RAM test on VirtualAlloc'd regions, polled until it has ended: one
# session fed line by line, each status read before the next is asked for
# (bounded against a hang only; a loaded machine may run it slowly).
mkfifo "$work/feed"
session_out="$work/out.txt" session_err="$work/err.txt"
timeout --kill-after=5 300 "$wine" cmd /c "set LOCALAPPDATA=$local_win&& $exe_win" \
  <"$work/feed" >"$session_out" 2>"$session_err" &
session=$!
exec 4>"$work/feed"
session_ask 'start_memory_test {"config":[64,2,1,["walking_bit","checkerboard"]]}'
case "$answer" in
  'OK {"state":"running","allocatedMb":64,"threads":2,'*) ;;
  *) fail "memory test start: $answer $(cat "$work/err.txt")" ;;
esac
memtest_statuses=()
session_poll_memtest
exec 4>&-
wait "$session" || true
case "$answer" in
  'OK {"state":"completed",'*'"verifiedBytes":268435456,"errorCount":0,'*'"message":"테스트 통과 — 오류 0건 (총 0.2 GB 검증 · 64 MB · 1 패스 · '*) ;;
  *) fail "memory test end: $answer" ;;
esac
echo "zov-invoke.exe: all checks passed"
