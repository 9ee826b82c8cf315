#!/usr/bin/env bash
# Both report exports through zov-invoke into a sandboxed profile, then the
# HTML report opened in headless Chromium: the screenshot is kept beside the
# test output (report_screenshot.png) to show that its Hangul text renders.
set -euo pipefail
invoke="$1"
artefacts="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LOCALAPPDATA="$work/local" XDG_CONFIG_HOME="$work/config" HOME="$work/home" USERPROFILE="$work/profile"
export ZOV_SYSTEM_DRIVE="$work/c" PATH="/usr/bin:/bin"
mkdir -p "$LOCALAPPDATA" "$XDG_CONFIG_HOME" "$HOME" "$USERPROFILE/Desktop" "$artefacts"

fail() { echo "FAIL: $*" >&2; exit 1; }
field() { sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p" <<<"$2"; }

# An export killed mid-write leaves a temporary beside its report; the next
# start removes it (the writer no longer runs), and nothing else.
ended=2147483646
scheduled="$LOCALAPPDATA/ZOV_AVODUZ/scheduled_reports"
mkdir -p "$scheduled"
stale=("$USERPROFILE/Desktop/.ZOV_AVODUZ_Report_20240305_060708.html.tmp-$ended-0"
       "$USERPROFILE/Desktop/.ZOV_AVODUZ_RepairReport_20240305_060708.md.tmp-$ended-1"
       "$scheduled/.ZOV_AVODUZ_Auto_20240305_060708.html.tmp-$ended-2")
kept=("$USERPROFILE/Desktop/.notes.txt.tmp-$ended-0" "$scheduled/ZOV_AVODUZ_Auto_20240305_060708.html")
for f in "${stale[@]}" "${kept[@]}"; do printf 'x' >"$f"; done
"$invoke" get_update_status >/dev/null || fail "start: exit $?"
for f in "${stale[@]}"; do [ ! -e "$f" ] || fail "left after the start: $f"; done
for f in "${kept[@]}"; do [ -e "$f" ] || fail "removed at the start: $f"; done
rm -f "${kept[@]}"

request='{"format":"HTML","includeOverview":true,"includeLogs":true,"includeCleaner":true,"includeMemtest":true,"logDays":7}'
out="$("$invoke" export_diagnostic_report "{\"request\":$request}")" || fail "exit $?"
case "$out" in 'OK {"savedPath":"'"$USERPROFILE"'/Desktop/ZOV_AVODUZ_Report_'*'.html","format":"html","previewMarkdown":"# ZOV_AVODUZ 현장 PC 진단 리포트\n\n- **생성 시각**: '*) ;;
  *) fail "diagnostic export answered: $out" ;; esac
saved="$(field savedPath "$out")"
[ -f "$saved" ] || fail "no file at $saved"
head -c 16 "$saved" | grep -q '^<!doctype html>' || fail "not the HTML page"
grep -q '## 1. 시스템 사양 및 자원 현황' "$saved" || fail "no system section"
grep -q '## 4. 메모리(RAM) 테스트 결과' "$saved" || fail "no RAM section"
grep -q "## 2. Windows 장애·로그 분석 (최근 7일)" "$saved" || fail "no event-log section"
grep -q "### 돌연사(Kernel-Power 41) 정밀 판별" "$saved" || fail "no sudden-reboot block"
grep -q "## 3. 디스크 정리 가능 항목 스캔" "$saved" || fail "no cleanup section"
grep -q '## 5. 시스템 복구 및 SFC(CBS.log) 처리 결과' "$saved" || fail "no repair section"
! grep -q $'\r' "$saved" || fail "CR in the report"

# An outputPath that is not absolute is refused; an absolute one is used.
if out="$("$invoke" export_diagnostic_report '{"request":{"format":"md","outputPath":"x.md","includeOverview":false,"includeLogs":false,"includeCleaner":false,"includeMemtest":false,"logDays":1}}')"; then
  fail "relative path accepted: $out"; fi
[ "$out" = 'ERR 리포트 저장 경로는 절대 경로여야 합니다: x.md' ] || fail "relative path answered: $out"
[ ! -e x.md ] || fail "a relative file was written"
out="$("$invoke" export_diagnostic_report "{\"request\":{\"format\":\"md\",\"outputPath\":\"$work/out/r.md\",\"includeOverview\":false,\"includeLogs\":false,\"includeCleaner\":false,\"includeMemtest\":false,\"includeRepairs\":false,\"logDays\":1}}")" || fail "exit $?"
[ "$(cat "$work/out/r.md")" = "$(printf '# ZOV_AVODUZ 현장 PC 진단 리포트\n\n- **생성 시각**: %s' "$(sed -n 's/.*생성 시각\*\*: \([^\\]*\)\\n.*/\1/p' <<<"$out")")" ] ||
  fail "title-only report: $(cat "$work/out/r.md")"
if out="$("$invoke" export_diagnostic_report '{"request":{"format":"md"}}')"; then fail "incomplete request accepted"; fi
case "$out" in 'ERR invalid args `request` for command `export_diagnostic_report`: missing field `includeOverview`'*) ;;
  *) fail "incomplete request answered: $out" ;; esac

# The repair report, after one run of a repair action.
mapfile -t lines < <(printf '%s\n' 'run_repair_action {"actionId":"flush_dns"}' 'export_repair_report {"format":"md"}' | "$invoke")
case "${lines[1]}" in 'OK {"savedPath":"'"$USERPROFILE"'/Desktop/ZOV_AVODUZ_RepairReport_'*'.md","format":"md",'*) ;;
  *) fail "repair export answered: ${lines[1]}" ;; esac
repair_md="$(field savedPath "${lines[1]}")"
grep -q '^## 2. ZOV_AVODUZ 복구 실행 이력$' "$repair_md" || fail "no history in the repair report"
grep -q '^- 상태: CBS.log 파일을 찾을 수 없습니다.$' "$repair_md" || fail "no SFC state line"

# The page in a browser: Hangul needs a CJK font, which the desktop set-up installs.
browser="$(command -v chromium || true)"
if [ -z "$browser" ]; then echo "zov-invoke reports: checks passed (no chromium for the screenshot)"; exit 0; fi
shot="$artefacts/report_screenshot.png"
rm -f "$shot"
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --user-data-dir="$work/chromium" --window-size=1100,900 --screenshot="$shot")
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
timeout 60 "$browser" "${flags[@]}" "file://$saved" >"$work/chromium.log" 2>&1 || fail "chromium: $(tail -5 "$work/chromium.log")"
[ -s "$shot" ] || fail "no screenshot"
[ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the screenshot is not a PNG"
echo "zov-invoke reports: all checks passed; screenshot in $shot"
