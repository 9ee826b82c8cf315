#!/usr/bin/env bash
# analyze_windows_logs through zov-invoke over fixture drives C: with the clock
# fixed: hand-made XML exports give the expected record byte for byte; a real
# Application .evtx is read without warnings and ranks no application; a
# malformed clock setting is refused at the start.
set -euo pipefail
invoke="$1"
fixtures="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LOCALAPPDATA="$work/local" XDG_CONFIG_HOME="$work/config" HOME="$work/home" TZ="KST-9"
mkdir -p "$LOCALAPPDATA" "$XDG_CONFIG_HOME" "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }

out="$(ZOV_SYSTEM_DRIVE="$fixtures/eventlog/xml_drive" ZOV_FAKE_NOW_UTC=2024-03-15T00:00:00Z \
  "$invoke" analyze_windows_logs '{"days":30}')" || fail "xml drive: exit $?"
expected="OK $(cat "$fixtures/eventlog/invoke_xml_expected.json")"
[ "$out" = "$expected" ] || fail "xml drive answered: $out"

drive="$work/evtx_drive"
logs="$drive/Windows/System32/winevt/Logs"
mkdir -p "$logs"
cp "$fixtures/eventlog/xml_drive/Windows/System32/winevt/Logs/System.xml" "$logs/System.xml"
cp "$fixtures/evtx/Application_no_crc32.evtx" "$logs/Application.evtx"
out="$(ZOV_SYSTEM_DRIVE="$drive" ZOV_FAKE_NOW_UTC=2021-04-02T00:00:00Z \
  "$invoke" analyze_windows_logs '{"days":30}')" || fail "evtx drive: exit $?"
case "$out" in 'OK {"days":30,'*'"appRankings":[],'*'"warnings":[]}') ;; *) fail "evtx drive answered: $out" ;; esac

if out="$("$invoke" analyze_windows_logs '{"days":-1}')"; then fail "a negative day count was accepted"; fi
case "$out" in 'ERR invalid args `days` for command `analyze_windows_logs`: '*) ;; *) fail "bad days answered: $out" ;; esac
# A clock setting that cannot be read stops the start: the real clock would
# put an old log outside every window and show it clean.
for bad in "2024-03-15" "yesterday" "2024-13-01T00:00:00Z" ""; do
  if out="$(ZOV_SYSTEM_DRIVE="$fixtures/eventlog/xml_drive" ZOV_FAKE_NOW_UTC="$bad" \
    "$invoke" analyze_windows_logs '{"days":30}' 2>"$work/stderr")"; then
    fail "ZOV_FAKE_NOW_UTC=\"$bad\" was accepted: $out"
  fi
  [ -z "$out" ] || fail "ZOV_FAKE_NOW_UTC=\"$bad\" answered: $out"
  grep -qF "zov-invoke: ZOV_FAKE_NOW_UTC is not an RFC 3339 time (such as 2024-03-15T00:00:00Z): \"$bad\"" \
    "$work/stderr" || fail "ZOV_FAKE_NOW_UTC=\"$bad\" said: $(cat "$work/stderr")"
done
echo "invoke_logs_test: ok"
