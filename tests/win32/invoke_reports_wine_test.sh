#!/usr/bin/env bash
# Both report exports through zov-invoke.exe under Wine into a sandboxed
# profile: the files land on its Desktop, the diagnostic one as the HTML page.
#   invoke_reports_wine_test.sh WINE ZOV-INVOKE.EXE
# Needs the Wine prefix scripts/test-windows prepares.
set -euo pipefail
wine="$1"
exe_host="$2"
if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "invoke_reports_wine_test: no prepared Wine prefix; run through scripts/test-windows" >&2
  exit 2
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/zov-reports-wine.XXXXXX")"
trap 'rm -rf "$work"' EXIT
win_path() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }
mkdir -p "$work/local" "$work/profile/Desktop"
local_win="$(win_path "$work/local")"
profile_win="$(win_path "$work/profile")"
exe_win="$(win_path "$exe_host")"
case "$local_win$profile_win$exe_win" in
  *[[:space:]\&\|\<\>^%\"]*) fail "paths unusable on a cmd.exe line" ;;
esac
# Wine sets LOCALAPPDATA and USERPROFILE from the prefix whatever the host
# says: cmd.exe sets them on the Windows side. Calls come on standard input.
invoke() {
  printf '%s\n' "$@" >"$work/in.txt"
  timeout --kill-after=5 90 "$wine" cmd /c "set LOCALAPPDATA=$local_win&& set USERPROFILE=$profile_win&& $exe_win" \
    <"$work/in.txt" >"$work/out.txt" 2>"$work/err.txt" || true
  tr -d '\r' <"$work/out.txt"
}

# Temporaries of exports killed mid-write go at the next start; nothing else does.
ended=2147483646
mkdir -p "$work/local/ZOV_AVODUZ/scheduled_reports"
stale=("$work/profile/Desktop/.ZOV_AVODUZ_Report_20240305_060708.html.tmp-$ended-0"
       "$work/local/ZOV_AVODUZ/scheduled_reports/.ZOV_AVODUZ_Auto_20240305_060708.html.tmp-$ended-2")
kept=("$work/profile/Desktop/.notes.txt.tmp-$ended-0")
for f in "${stale[@]}" "${kept[@]}"; do printf 'x' >"$f"; done
invoke 'get_update_status' >/dev/null
for f in "${stale[@]}"; do [ ! -e "$f" ] || fail "left after the start: $f"; done
for f in "${kept[@]}"; do [ -e "$f" ] || fail "removed at the start: $f"; done
rm -f "${kept[@]}"

mapfile -t lines < <(invoke \
  'export_diagnostic_report {"request":{"format":"html","includeOverview":true,"includeLogs":false,"includeCleaner":false,"includeMemtest":true,"logDays":3}}' \
  'export_repair_report {"format":"Md"}' \
  'export_diagnostic_report {"request":{"format":"md","outputPath":"report.md","includeOverview":false,"includeLogs":false,"includeCleaner":false,"includeMemtest":false,"logDays":1}}')
[ "${#lines[@]}" -eq 3 ] || fail "expected 3 answers: ${lines[*]} $(cat "$work/err.txt")"
case "${lines[0]}" in 'OK {"savedPath":"'"${profile_win//\\/\\\\}"'\\Desktop\\ZOV_AVODUZ_Report_'*'.html","format":"html","previewMarkdown":"# ZOV_AVODUZ 현장 PC 진단 리포트'*) ;;
  *) fail "diagnostic export: ${lines[0]}" ;; esac
case "${lines[1]}" in 'OK {"savedPath":"'"${profile_win//\\/\\\\}"'\\Desktop\\ZOV_AVODUZ_RepairReport_'*'.md","format":"md",'*) ;;
  *) fail "repair export: ${lines[1]}" ;; esac
[ "${lines[2]}" = 'ERR 리포트 저장 경로는 절대 경로여야 합니다: report.md' ] || fail "relative path: ${lines[2]}"

html=("$work"/profile/Desktop/ZOV_AVODUZ_Report_*.html)
md=("$work"/profile/Desktop/ZOV_AVODUZ_RepairReport_*.md)
[ -f "${html[0]}" ] && [ -f "${md[0]}" ] || fail "files: $(ls -R "$work/profile")"
head -c 16 "${html[0]}" | grep -q '^<!doctype html>' || fail "not the HTML page"
grep -q '"osName"' "${html[0]}" && fail "a record instead of the report"
grep -q '## 1. 시스템 사양 및 자원 현황' "${html[0]}" || fail "no system section"
grep -q '^# ZOV_AVODUZ 시스템 복구 처리 결과 리포트$' "${md[0]}" || fail "repair report title"
! grep -q $'\r' "${md[0]}" "${html[0]}" || fail "CR in a report"
echo "zov-invoke.exe reports: all checks passed"
