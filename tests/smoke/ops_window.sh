#!/usr/bin/env bash
# The security, repair and report tabs in the real window, against fake
# programs first on PATH (winget, ipconfig, the elevation helper and a
# PowerShell that writes its transcript) and a CBS log on a fake system
# drive: a winget upgrade; a repair action whose result shows in the console
# and the history, and an elevated one through its confirmation whose
# transcript completes it; a diagnostic report saved on the sandbox's Desktop
# with its path shown, and its Markdown copied to the X clipboard. Nothing
# here leaves the machine (the network diagnosis is not run).
#   xvfb-run -a -s "-screen 0 1600x1000x24" bash ops_window.sh <zov-avoduz> [output folder]
set -euo pipefail
bin="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
shots="${2:-$here/../../docs/screenshots}"
fixtures="$here/../fixtures"
win_name=ops_window
# shellcheck source=window.sh
source "$here/window.sh"
win_begin

# --- the fakes ---
fakes="$sandbox/bin"
mkdir -p "$fakes" "$USERPROFILE/Desktop"
export ZOV_SYSTEM_DRIVE="$sandbox/c"
mkdir -p "$ZOV_SYSTEM_DRIVE/Windows/Logs/CBS"
cp "$fixtures/cbs/CBS.log" "$ZOV_SYSTEM_DRIVE/Windows/Logs/CBS/CBS.log"
cp "$fixtures/winget/upgrade_ko.txt" "$sandbox/winget_list.txt"
cat >"$fakes/winget" <<SH
#!/bin/sh
printf '%s\n' "\$*" >> "$sandbox/winget.log"
if [ "\$2" = "--id" ]; then echo "Found \$3"; echo "Successfully installed"; exit 0; fi
cat "$sandbox/winget_list.txt"
SH
printf '#!/bin/sh\necho "Windows IP Configuration"\n' >"$fakes/ipconfig"
printf '#!/bin/sh\nexec "$@"\n' >"$fakes/pkexec"
# PowerShell gets "-NoExit -EncodedCommand <UTF-16LE base64>" and writes the
# transcript the script names, ending it the way Stop-Transcript does.
cat >"$fakes/powershell.exe" <<'SH'
#!/bin/sh
script="$(printf '%s' "$3" | base64 -d | iconv -f UTF-16LE -t UTF-8)"
log="$(printf '%s' "$script" | sed -n "s/^Start-Transcript -Path '\([^']*\)'.*/\1/p")"
[ -n "$log" ] || exit 1
mkdir -p "$(dirname "$log")"
printf '**********************\nWindows PowerShell 기록 시작\n**********************\n%s\n완료!\n**********************\nWindows PowerShell 기록 끝\n**********************\n' "$script" >"$log"
SH
chmod +x "$fakes/"*
export PATH="$fakes:$PATH"

win_start "$bin"

# The page area scrolls under the fixed header: back to its top before a tab
# strip is clicked again (a tab scrolled under the header reads as on screen).
scroll_top() {
  local ww wh
  read -r ww wh < <(xwininfo -id "$win_id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  xdotool mousemove --window "$win_id" $(( ww / 2 )) $(( wh / 2 )) click --repeat 30 4
  win_mark
  sleep 0.5
}

# --- security: the winget list and one upgrade ---
win_goto maintenance security
win_wait_text '카카오톡' 60
win_wait_text 'WinGet 구버전 소프트웨어 보안 · 업데이트 감사 \(7개\)'
# The second row's button (카카오톡).
win_click '업데이트' 1
win_wait_text '카카오톡 업데이트 완료' 60
win_wait_text '업데이트 감사 \(6개\)'
grep -qx 'upgrade --id Kakao.KakaoTalk --exact --silent --accept-package-agreements --accept-source-agreements' "$sandbox/winget.log" ||
  win_fail "winget was called as: $(cat "$sandbox/winget.log")"
win_wait_gone '카카오톡 업데이트 완료' 60
win_shot "$shots/security_tab.png"

# --- repair: an immediate action, then an elevated one through its confirmation ---
scroll_top
win_goto operations repair
win_wait_text '복구 실패 항목 있음' 60
win_click '지금 실행' 0
win_wait_text 'DNS 캐시 초기화 실행 완료' 60
win_wait_text '성공 \(Exit 0\)'
win_wait_text '\[DNS 캐시 초기화\]\nWindows IP 구성: DNS 확인자 캐시를 성공적으로 플러시했습니다\.'
win_wait_text '최근 복구 실행 이력 \(1건\)'
# The fifth elevated card: BSOD 자동 재부팅 끄기.
win_click '관리자 권한으로 실행' 4
win_wait_text '명령어 "CrashControl\\AutoReboot = 0"를 실행합니다\. Windows UAC 권한 확인 창이 표시됩니다\.'
win_click_found --label '실행' --in dialog --nth 0
win_wait_text 'BSOD 자동 재부팅 끄기 실행 완료' 60
win_wait_text '최근 복구 실행 이력 \(2건\)'
win_wait_text '트랜스크립트 경로: '
# The fake console has written its transcript: a refresh completes the row.
transcript="$(win_match '트랜스크립트 경로: ([^\n]+)')"
wait_for 60 test -s "$transcript" || win_fail "no transcript at $transcript"
# The refresh button sits at the page's end, where the finish toast may
# still lie over it.
win_wait_gone 'BSOD 자동 재부팅 끄기 실행 완료' 60
win_click '트랜스크립트 갱신'
win_wait_gone '콘솔 실행 중' 60
[ "$(win_text | grep -c '^완료$')" -eq 2 ] || win_fail "the history does not show two completed runs"
win_wait_gone '실행 완료' 60
win_shot "$shots/repair_tab.png"

# --- report: saved on the Desktop, its path shown, its Markdown on the clipboard ---
scroll_top
win_goto operations report
win_click 'Markdown (.md)'
win_click '바탕화면에 리포트 저장'
win_wait_text '저장 완료: ' 60
saved="$(win_match '저장 완료: ([^\n]+)')"
case "$saved" in "$USERPROFILE/Desktop/ZOV_AVODUZ_Report_"*.md) ;; *) win_fail "saved at $saved" ;; esac
[ -s "$saved" ] || win_fail "no report file at $saved"
win_click 'Markdown 복사'
win_wait_text '복사됨' 60
clip="$(xclip -o -selection clipboard)" || win_fail "nothing on the clipboard"
[ "$clip" = "$(cat "$saved")" ] || win_fail "the clipboard holds: $(head -c 300 <<<"$clip")"
win_shot "$shots/report_tab.png"

win_stop
echo "ops_window: winget upgrade, repair run and history, report saved and copied: ok (screenshots in $shots)"
