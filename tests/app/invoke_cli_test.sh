#!/usr/bin/env bash
# zov-invoke from outside, as CI and a developer use it: a fresh data folder,
# one call per process, and a sequence of calls on stdin within one process.
set -euo pipefail
invoke="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LOCALAPPDATA="$work/local" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$LOCALAPPDATA" "$XDG_CONFIG_HOME" "$HOME"

fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/../support/line_session.sh"

# Temporaries of a save cut short by a crash (their writer is gone) are
# removed at start; a file that is not ours stays.
mkdir -p "$LOCALAPPDATA/ZOV_AVODUZ" "$XDG_CONFIG_HOME/autostart"
stale=(".settings.json.tmp-2147483646-0" ".registry.json.tmp-2147483646-1")
for f in "${stale[@]}" ".notes.txt.tmp-2147483646-0"; do echo x > "$LOCALAPPDATA/ZOV_AVODUZ/$f"; done
echo x > "$XDG_CONFIG_HOME/autostart/.ZOV_AVODUZ.desktop.tmp-2147483646-3"

out="$("$invoke" get_app_settings)" || fail "get_app_settings exit $?"
for f in "${stale[@]}"; do [ ! -e "$LOCALAPPDATA/ZOV_AVODUZ/$f" ] || fail "stale $f left"; done
[ ! -e "$XDG_CONFIG_HOME/autostart/.ZOV_AVODUZ.desktop.tmp-2147483646-3" ] || fail "stale autostart temporary left"
[ -e "$LOCALAPPDATA/ZOV_AVODUZ/.notes.txt.tmp-2147483646-0" ] || fail "a file not ours was removed"
rm "$LOCALAPPDATA/ZOV_AVODUZ/.notes.txt.tmp-2147483646-0"
case "$out" in
  'OK {"autoStartWindows":false,"autoStartBlackbox":true,"scheduleEnabled":false,"scheduleMode":"on_boot","scheduleTime":"09:00","scheduleWeekday":1,'*) ;;
  *) fail "unexpected default record: $out" ;;
esac
[ ! -e "$LOCALAPPDATA/ZOV_AVODUZ/settings.json" ] || fail "loading created settings.json"
[ -d "$LOCALAPPDATA/ZOV_AVODUZ/scheduled_reports" ] || fail "no scheduled_reports folder"

settings="${out#OK }"
changed="${settings/\"scheduleTime\":\"09:00\"/\"scheduleTime\":\"7:5\"}"
out="$("$invoke" save_app_settings "{\"settings\":$changed}")" || fail "save exit $?"
case "$out" in *'"scheduleTime":"07:05"'*) ;; *) fail "save answered: $out" ;; esac
grep -q '"scheduleTime": "07:05"' "$LOCALAPPDATA/ZOV_AVODUZ/settings.json" || fail "file not saved"

if out="$("$invoke" no_such_command)"; then fail "unknown command succeeded"; fi
[ "$out" = "ERR Command no_such_command not found" ] || fail "unknown command answered: $out"
if out="$("$invoke" open_in_explorer '{"path":5}')"; then fail "bad argument succeeded"; fi
[ "$out" = 'ERR invalid args `path` for command `open_in_explorer`: invalid type: integer `5`, expected a string' ] ||
  fail "bad argument answered: $out"

# A NUL inside a path names no file, even when the part before it exists.
if out="$("$invoke" open_in_explorer '{"path":"/etc/passwd\u0000/../../x"}')"; then fail "NUL path succeeded"; fi
[ "$out" = 'ERR 경로를 찾을 수 없습니다: /etc/passwd\0/../../x' ] || fail "NUL path answered: $out"
# An answer with a line break in it is still one line.
mapfile -t lines < <("$invoke" open_in_explorer '{"path":"/no\nsuch"}' || true)
[ "${#lines[@]}" -eq 1 ] || fail "a line break split the answer: ${lines[*]}"
[ "${lines[0]}" = 'ERR 경로를 찾을 수 없습니다: /no\nsuch' ] || fail "line break answered: ${lines[0]}"

# A settings.json that cannot be read (a folder) gives the defaults; it is left alone.
mv "$LOCALAPPDATA/ZOV_AVODUZ/settings.json" "$work/saved.json"
mkdir "$LOCALAPPDATA/ZOV_AVODUZ/settings.json"
out="$("$invoke" get_app_settings)" || fail "unreadable settings: exit $?"
case "$out" in *'"scheduleTime":"09:00"'*) ;; *) fail "unreadable settings answered: $out" ;; esac
[ -d "$LOCALAPPDATA/ZOV_AVODUZ/settings.json" ] || fail "the unreadable settings path was changed"
rmdir "$LOCALAPPDATA/ZOV_AVODUZ/settings.json"
mv "$work/saved.json" "$LOCALAPPDATA/ZOV_AVODUZ/settings.json"

# Start with Windows from a program whose path holds a quote: refused with a
# sentence, no entry that would start another program.
auto_on="${settings/\"autoStartWindows\":false/\"autoStartWindows\":true}"
mkdir -p "$work/a\"b"
cp "$invoke" "$work/a\"b/zov-invoke"
if out="$("$work/a\"b/zov-invoke" save_app_settings "{\"settings\":$auto_on}")"; then fail "quoted path accepted: $out"; fi
[ "$out" = "ERR 실행 파일 경로에 큰따옴표(\")가 있어 시작 프로그램으로 등록할 수 없습니다: $work/a\"b/zov-invoke" ] ||
  fail "quoted path answered: $out"
[ -z "$(ls -A "$XDG_CONFIG_HOME/autostart")" ] || fail "an autostart entry was written: $(ls -A "$XDG_CONFIG_HOME/autostart")"

# A running program whose file was replaced writes its path, not the kernel's " (deleted)" name.
mkdir -p "$work/bin"
cp "$invoke" "$work/bin/zov-invoke"
{ echo "sleep 1500"; echo "save_app_settings {\"settings\":$auto_on}"; } | "$work/bin/zov-invoke" > "$work/replaced.out" &
replaced_pid=$!
# Replaced once it runs that file (however slowly a loaded machine starts it).
for _ in $(seq 300); do [ "$(readlink "/proc/$replaced_pid/exe" 2>/dev/null)" = "$work/bin/zov-invoke" ] && break; sleep 0.1; done
[ "$(readlink "/proc/$replaced_pid/exe" 2>/dev/null)" = "$work/bin/zov-invoke" ] || fail "the program to replace did not start"
rm "$work/bin/zov-invoke"
cp "$invoke" "$work/bin/zov-invoke"
wait "$replaced_pid" || fail "save from a replaced program failed: $(cat "$work/replaced.out")"
grep -qx "Exec=$work/bin/zov-invoke --tray" "$XDG_CONFIG_HOME/autostart/ZOV_AVODUZ.desktop" ||
  fail "entry of a replaced program: $(cat "$XDG_CONFIG_HOME/autostart/ZOV_AVODUZ.desktop")"
rm "$XDG_CONFIG_HOME/autostart/ZOV_AVODUZ.desktop"

# One process, answers in order, one line each.
mapfile -t lines < <(printf '%s\n' 'get_update_status' '# a comment' 'sleep 10' 'get_repair_history {}' \
  'Get_App_Settings' | "$invoke" || true)
[ "${#lines[@]}" -eq 3 ] || fail "expected 3 answers, got ${#lines[@]}: ${lines[*]}"
[ "${lines[0]}" = 'OK {"state":"idle","version":"1.3.1","downloadedBytes":0,"totalBytes":0,"progressPercent":0.0,"message":"대기 중"}' ] ||
  fail "update status: ${lines[0]}"
[ "${lines[1]}" = 'OK []' ] || fail "repair history: ${lines[1]}"
[ "${lines[2]}" = 'ERR Command Get_App_Settings not found' ] || fail "case: ${lines[2]}"
# A RAM test in one process: started, polled until it has ended, passed. The
# process is fed line by line and each status is read before the next is
# asked for (bounded against a hang only; a loaded machine may run it slowly).
mkfifo "$work/feed"
session_out="$work/memtest.out" session_err="$work/memtest.err"
"$invoke" <"$work/feed" >"$session_out" 2>"$session_err" &
memtest_pid=$!
exec 4>"$work/feed"
session_ask 'start_memory_test {"config":[64,2,1,["walking_bit","checkerboard"]]}'
memtest_statuses=("$answer")
session_poll_memtest
exec 4>&-
wait "$memtest_pid" || true
case "${memtest_statuses[0]}" in
  'OK {"state":"running","allocatedMb":64,"threads":2,"currentPass":1,"totalPasses":1,"currentPattern":"초기화 중",'*'"message":"64 MB 할당, 2 스레드, 1 패스 시작"}') ;;
  *) fail "memory test start: ${memtest_statuses[0]}" ;;
esac
case "$answer" in
  'OK {"state":"completed",'*'"progressPercent":100.0,'*'"verifiedBytes":268435456,"errorCount":0,"errors":[],"message":"테스트 통과 — 오류 0건 (총 0.2 GB 검증 · 64 MB · 1 패스 · '*) ;;
  *) fail "memory test end: $answer" ;;
esac
echo "zov-invoke: all checks passed"
