#!/usr/bin/env bash
# The repair commands through zov-invoke: fake ipconfig, pkexec and
# powershell.exe first on PATH, log their arguments; the CBS log on a fake
# system drive. Nothing here reaches the network.
set -euo pipefail
invoke="$1"
fixtures="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LOCALAPPDATA="$work/local" XDG_CONFIG_HOME="$work/config" HOME="$work/home" ZOV_SYSTEM_DRIVE="$work/c"
mkdir -p "$LOCALAPPDATA" "$XDG_CONFIG_HOME" "$HOME" "$work/bin"
export PATH="$work/bin:/usr/bin:/bin"

fail() { echo "FAIL: $*" >&2; exit 1; }
fake() {  # name, exit code: logs "name arg|arg|..." and exits
  printf '#!/bin/sh\nprintf "%%s" "%s" >> "%s"; for a in "$@"; do printf "|%%s" "$a" >> "%s"; done; echo >> "%s"; exit %s\n' \
    "$1" "$work/args.log" "$work/args.log" "$work/args.log" "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}

# ipconfig missing: the failure record.
out="$("$invoke" run_repair_action '{"actionId":"flush_dns"}')" || fail "exit $?"
case "$out" in
  'OK {"actionId":"flush_dns","title":"DNS 캐시 초기화","success":false,"exitCode":-1,"launchedElevated":false,"stdout":"","stderr":"ipconfig 실행 실패: No such file or directory (os error 2)","durationMs":'*) ;;
  *) fail "missing ipconfig answered: $out" ;;
esac

# One process: a run, then the history lists it; an unknown id records nothing.
fake ipconfig 0
mapfile -t lines < <(printf '%s\n' 'run_repair_action {"actionId":"flush_dns"}' 'run_repair_action {"actionId":"Flush_DNS"}' \
  'get_repair_history' | "$invoke")
[ "${#lines[@]}" -eq 3 ] || fail "expected 3 answers: ${lines[*]}"
case "${lines[0]}" in *'"success":true,"exitCode":0,'*'"stdout":"Windows IP 구성: DNS 확인자 캐시를 성공적으로 플러시했습니다."'*) ;;
  *) fail "flush_dns answered: ${lines[0]}" ;; esac
[ "${lines[1]}" = 'ERR 지원하지 않는 복구 작업입니다: Flush_DNS' ] || fail "unknown id: ${lines[1]}"
case "${lines[2]}" in
  'OK [{"id":"flush_dns-'*'","actionId":"flush_dns","title":"DNS 캐시 초기화","timestamp":"'*'","elevated":false,"status":"completed","logFile":null,"outputPreview":"Windows IP 구성: DNS 확인자 캐시를 성공적으로 플러시했습니다."}]') ;;
  *) fail "history: ${lines[2]}" ;;
esac
grep -qx 'ipconfig|/flushdns' "$work/args.log" || fail "ipconfig arguments: $(cat "$work/args.log")"

# An elevated script: PowerShell gets the encoded command through the elevation helper.
: >"$work/args.log"
fake pkexec 0
fake powershell.exe 0
out="$("$invoke" run_repair_action '{"actionId":"disable_auto_reboot"}')" || fail "exit $?"
case "$out" in *'"success":true,"exitCode":0,"launchedElevated":true,'*) ;; *) fail "elevated answered: $out" ;; esac
for _ in $(seq 1200); do [ -s "$work/args.log" ] && break; sleep 0.05; done
IFS='|' read -r helper program noexit flag encoded <"$work/args.log"
[ "$helper" = pkexec ] && [ "$program" = "$work/bin/powershell.exe" ] && [ "$noexit" = -NoExit ] &&
  [ "$flag" = -EncodedCommand ] || fail "elevated arguments: $(cat "$work/args.log")"
log="$LOCALAPPDATA/ZOV_AVODUZ/repair_logs/repair_disable_auto_reboot_"
decoded="$(printf '%s' "$encoded" | base64 -d | iconv -f UTF-16LE -t UTF-8)"
case "$decoded" in
  "Start-Transcript -Path '$log"*".log' -Force | Out-Null; Write-Host '=== ZOV_AVODUZ: BSOD 자동 재부팅 비활성화 ===' -ForegroundColor Cyan; reg add \"HKLM\\SYSTEM\\CurrentControlSet\\Control\\CrashControl\" /v AutoReboot /t REG_DWORD /d 0 /f; Write-Host '완료! 이제 블루스크린 발생 시 정지 코드가 화면에 유지됩니다.' -ForegroundColor Green; Write-Host '=== ZOV_AVODUZ: 작업 완료 ===' -ForegroundColor Cyan; Stop-Transcript | Out-Null") ;;
  *) fail "decoded command: $decoded" ;;
esac

# The SFC summary of the fixture log on the fake drive C:.
mkdir -p "$ZOV_SYSTEM_DRIVE/Windows/Logs/CBS"
cp "$fixtures/cbs/CBS.log" "$ZOV_SYSTEM_DRIVE/Windows/Logs/CBS/CBS.log"
out="$("$invoke" parse_sfc_cbs_log)" || fail "exit $?"
case "$out" in
  'OK {"found":true,"logPath":"C:\\Windows\\Logs\\CBS\\CBS.log","sessionStart":"2024-03-01 10:00:05","sessionEnd":"2024-03-01 10:05:00","status":"unrepairable",'*) ;;
  *) fail "parse_sfc_cbs_log answered: $out" ;;
esac
echo "zov-invoke repair commands: all checks passed"
