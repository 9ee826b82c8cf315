#!/usr/bin/env bash
# The manual run through zov-invoke in a sandboxed profile: the default tasks
# (event-log check and report), the report in scheduled_reports, the three
# last-run fields answered and saved in settings.json.
set -euo pipefail
invoke="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LOCALAPPDATA="$work/local" APPDATA="$work/roaming" TEMP="$work/temp" TMP="$work/temp"
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" USERPROFILE="$work/profile"
export ZOV_SYSTEM_DRIVE="$work/c" PATH="/usr/bin:/bin"
mkdir -p "$LOCALAPPDATA" "$APPDATA" "$TEMP" "$XDG_CONFIG_HOME" "$HOME" "$USERPROFILE/Desktop"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
field() { sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p" <<<"$2"; }

out="$("$invoke" run_scheduled_tasks_now '{}')" || fail "exit $?: $out"
case "$out" in 'OK {'*'"lastRunSummary":"로그 분석(돌연사 '*'건·먹통 '*'건·충돌 '*'건) · HTML 진단 리포트 저장 완료"'*) ;;
  *) fail "run answered: $out" ;; esac
at="$(field lastRunAt "$out")"
[[ "$at" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] || fail "lastRunAt: $at"
report="$(field lastReportPath "$out")"
case "$report" in /*/scheduled_reports/ZOV_AVODUZ_Auto_[0-9]*_[0-9]*.html) ;; *) fail "lastReportPath: $report" ;; esac
[ -f "$report" ] || fail "no report at $report"
head -c 16 "$report" | grep -q '^<!doctype html>' || fail "not the HTML page"
grep -q "## 2. Windows 장애·로그 분석 (최근 7일)" "$report" || fail "no 7-day event-log section"
! grep -q '## 4. 메모리(RAM) 테스트 결과' "$report" || fail "the RAM section is in the scheduled report"
settings="$(dirname "$(dirname "$report")")/settings.json"
[ -f "$settings" ] || fail "no settings file beside the reports folder"
grep -qF "\"lastRunAt\": \"$at\"" "$settings" || fail "lastRunAt not saved: $(cat "$settings")"
grep -qF "\"lastReportPath\": \"$report\"" "$settings" || fail "lastReportPath not saved"
grep -qF '"lastRunSummary": "로그 분석(' "$settings" || fail "lastRunSummary not saved"
echo "zov-invoke scheduled run: checks passed"
