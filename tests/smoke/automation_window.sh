#!/usr/bin/env bash
# The automation tabs in the real window. Schedule: a weekly Friday 07:30
# schedule with the scheduled checks on and the black box auto-start switched
# over is saved, and that is what the settings file and get_app_settings (zov-invoke,
# same sandbox) then hold; a test run shows its result. Updater: against the
# loopback update server of update_server.py the check finds the newer
# version; a manifest with a wrong digest is refused; the download (sent
# slowly, so its progress shows) is verified and the harmless test installer
# starts (its marker file appears); the
# program then ends by itself with exit code 0. Screenshots go to the output
# folder.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bash automation_window.sh <zov-avoduz> <zov-invoke> [output folder]
set -euo pipefail
bin="$1"
invoke="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${3:-$(cd "$here/../.." && pwd)/docs/screenshots}"
win_name=automation_window
# shellcheck source=window.sh
source "$here/window.sh"
win_begin
settings_file="$LOCALAPPDATA/ZOV_AVODUZ/settings.json"

# One key of a settings JSON text (stdin) as JSON.
key_of() { node -e 'let t="";process.stdin.on("data",d=>t+=d).on("end",()=>console.log(JSON.stringify(JSON.parse(t)[process.argv[1]])))' "$1"; }

# The sandbox's settings as the program starts with them: the two switches
# clicked below end up the other way round.
[ "$(key_of scheduleEnabled < "$settings_file")" = false ] || win_fail "the sandbox starts with the schedule on"
blackbox_after=true
[ "$(key_of autoStartBlackbox < "$settings_file")" = true ] && blackbox_after=false
win_start "$bin"

# --- schedule ---
win_goto operations schedule
win_wait_text '자동 점검 · 정리 예약 스케줄러'
win_click_data mode=weekly
win_wait_text '요일:'
# The time input: its hour segment at the left, then the minute segment.
read -r tx ty _ th _ <<<"$(win_find --data field=scheduleTime)"
win_click_at $(( tx + 12 )) $(( ty + th / 2 ))
win_type '07'
win_key Right
win_type '30'
win_click_data weekday=5
win_click_data field=scheduleEnabled
win_click_data tile=autoStartBlackbox
# No toast over the cards in the screenshots: the start-up ones fade first.
win_wait_gone '실패: ' 60
win_shot "$out/automation_schedule.png"
win_click_data action=save-settings 1
win_wait_text '자동 실행 및 예약 점검 설정을 저장했습니다\.' 60

# What was saved is what the file and the backend now hold.
expect() {
  local what="$1" json="$2" key="$3" want="$4" got
  got="$(printf '%s' "$json" | key_of "$key")"
  [ "$got" = "$want" ] || win_fail "$what: $key is $got, expected $want"
}
file_json="$(cat "$settings_file")"
asked="$("$invoke" get_app_settings)" || win_fail "zov-invoke get_app_settings: $asked"
asked="${asked#OK }"
for src in file asked; do
  json="$file_json"; [ "$src" = asked ] && json="$asked"
  expect "$src" "$json" scheduleMode '"weekly"'
  expect "$src" "$json" scheduleTime '"07:30"'
  expect "$src" "$json" scheduleWeekday 5
  expect "$src" "$json" scheduleEnabled true
  expect "$src" "$json" autoStartBlackbox "$blackbox_after"
done
echo "$win_name: schedule saved (weekly, Friday 07:30, enabled; the file and get_app_settings agree)"

# A test run of the scheduled tasks (log check and report, the defaults).
win_click '지금 예약 작업 테스트 실행'
win_wait_text '예약 점검 작업을 즉시 실행했습니다\.' 120
win_wait_text '최근 자동 예약 점검 결과 \(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\)'
win_wait_text 'HTML 진단 리포트 저장 완료'
ls "$LOCALAPPDATA/ZOV_AVODUZ/scheduled_reports/"ZOV_AVODUZ_Auto_*.html >/dev/null 2>&1 || win_fail "no scheduled report file"
win_reveal '생성된 리포트 위치 열기'
win_wait_gone '설정을 저장했습니다\.|즉시 실행했습니다\.' 60
win_shot "$out/automation_last_run.png"
echo "$win_name: test run ok ($(win_match '(로그 분석[^\n]*)'))"

# --- updater ---
server_dir="$sandbox/update-server"
python3 "$here/update_server.py" --dir "$server_dir" >"$sandbox/update-server.out" 2>"$sandbox/update-server.err" &
sandbox_on_exit "kill $! 2>/dev/null"
wait_for 60 test -s "$server_dir/server.json" || win_fail "the update server did not start"
base="$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1],"utf8")).base)' "$server_dir/server.json")"
marker="$server_dir/installer-ran.txt"
case "$base" in http://127.0.0.1:*) ;; *) win_fail "the update server is not on loopback: $base" ;; esac

check_address() {
  win_click_data field=updateServerUrl
  win_key ctrl+a BackSpace
  win_type "$1"
  win_click '업데이트 확인'
}
win_goto operations updater
win_wait_text '프로그램 업데이트 서버 · 앱 내 즉시 업데이트'

# A manifest whose digest does not match: the download is refused in the rose
# box and nothing runs.
check_address "$base/bad-hash.json"
win_wait_text '새 버전 v9\.9\.9 출시' 60
win_click 'v9.9.9 다운로드 및 설치'
win_wait_text '다운로드된 설치 파일의 무결성\(SHA-256\) 검증에 실패했습니다\.\n새 버전 v9\.9\.9 출시' 60
[ ! -e "$marker" ] || win_fail "an installer with the wrong digest ran"
echo "$win_name: a wrong digest is refused and shown"

# The slow download (4 MiB in small steps), whose result replaces the last one.
check_address "$base/slow.json"
win_wait_text '새 버전 v9\.9\.9 출시 \(\d{4}-\d\d-\d\d\)\s+용량 4\.0 MB' 60
win_wait_text 'SHA-256: [0-9a-f]{16}\.\.\.'
win_wait_gone '새 버전 v9\.9\.9이 있습니다\.|검증에 실패했습니다' 60
win_shot "$out/automation_updater_available.png"
# The check saved the address first.
[ "$(key_of updateServerUrl < "$settings_file")" = "\"$base/slow.json\"" ] || win_fail "the checked address was not saved"

[ ! -e "$marker" ] || win_fail "the installer ran before the download"
win_click 'v9.9.9 다운로드 및 설치'
win_wait_text '다운로드 중\.\.\. \([0-9.]+ MB\)\s+\d+%' 60
midway() {
  local p
  p="$(win_match '다운로드 중\.\.\. \([0-9.]+ MB\)\s+(\d+)%')" || return 1
  [ "$p" -gt 0 ] && [ "$p" -lt 100 ]
}
wait_for 60 midway || win_fail "no progress between 0 and 100 % was shown"
seen="$(win_match '다운로드 중\.\.\. \([0-9.]+ MB\)\s+(\d+)%')"
win_shot "$out/automation_updater_downloading.png"

# Verified, started, and the program ends by itself.
wait_for 60 test -s "$marker" || win_fail "the test installer did not run"
[ "$(cat "$marker")" = "installer ran args=0" ] || win_fail "the installer ran as: $(cat "$marker")"
installer="$LOCALAPPDATA/ZOV_AVODUZ/updates/ZOV_AVODUZ_9.9.9_setup.exe"
[ -f "$installer" ] || win_fail "no downloaded installer at $installer"
rc=0
for _ in $(seq 600); do kill -0 "$win_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$win_pid" 2>/dev/null && win_fail "the program did not end after the installer started"
wait "$win_pid" || rc=$?
win_pid=""
[ "$rc" -eq 0 ] || win_fail "exit code $rc after the installer start (expected 0)"
echo "$win_name: update ok (9.9.9 found, $seen % seen while downloading, verified, installer ran, exit 0)"
echo "$win_name: 4 passed, 0 failed"
