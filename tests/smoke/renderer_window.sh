#!/usr/bin/env bash
# The page's web process ended under the real program: killed once, the page
# comes back (the program keeps running, no sanitizer report); killed again
# and again, the program says so in a notice and ends through its own quit
# path (exit 0, the black box session closed with its end marker). The
# renderer's row in the process table is protected like the program itself.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bash renderer_window.sh <zov-avoduz> [output folder]
set -euo pipefail
bin="$1"
win_name=renderer_window
# shellcheck source=window.sh
source "$(dirname "${BASH_SOURCE[0]}")/window.sh"
win_begin
# Recording from the start, so that the quit path has a session to close.
sed -i 's/"autoStartBlackbox": false/"autoStartBlackbox": true/' "$LOCALAPPDATA/ZOV_AVODUZ/settings.json"
win_start "$bin"

renderer() { pgrep -P "$win_pid" -x WebKitWebProces | head -n1; }
sanitizer_report() { grep -E 'runtime error|AddressSanitizer|UndefinedBehaviorSanitizer' "$sandbox/app.log"; }
loaded_since() { [ "$(win_probe_run --after "$1" state 2>/dev/null)" = "loaded" ]; }

# --- the renderer is protected like the program itself ---
# Asked from another process (the command harness beside the program), whose
# guard sees a child of a running zov-avoduz.
first="$(renderer)"
[ -n "$first" ] || win_fail "no web process under the program"
answer="$("$(dirname "$bin")/zov-invoke" kill_process_by_pid "{\"pid\":$first}" 2>&1 || true)"
[[ "$answer" == *"'WebKitWebProcess'는 보호된 Windows 핵심 프로세스입니다."* ]] ||
  win_fail "the renderer's kill was not refused: $answer"
kill -0 "$first" 2>/dev/null || win_fail "the renderer ended"

# --- killed once: the page comes back ---
kill -KILL "$first"
new_renderer() { local r; r="$(renderer)"; [ -n "$r" ] && [ "$r" != "$first" ]; }
wait_for 60 new_renderer || win_fail "no new web process after the first one was killed"
win_mark
wait_for 60 loaded_since "$win_last_action" || win_fail "the page did not come back"
win_wait_text 'PC 종합 건강 점수' 60
kill -0 "$win_pid" 2>/dev/null || win_fail "the program ended with its renderer"
if sanitizer_report >/dev/null; then win_fail "sanitizer report: $(sanitizer_report | head -n 5)"; fi
echo "renderer_window: the page came back after its renderer was killed"

# --- killed again and again: a notice, then the quit path ---
# (Each new renderer is killed only once it has drawn the page: WebKit itself
# aborts when a web process dies before it has told its pid.)
for round in 1 2; do
  current="$(renderer)"
  kill -KILL "$current"
  gone_and_back() { local r; r="$(renderer)"; [ -n "$r" ] && [ "$r" != "$current" ]; }
  if [ "$round" -lt 2 ]; then
    wait_for 60 gone_and_back || win_fail "no new web process in round $round"
    win_mark
    wait_for 60 loaded_since "$win_last_action" || win_fail "the page did not come back in round $round"
  fi
done
# The notice is a shown window of that title; the search is kept so that
# the window pressed is the one found (a window of the same name that comes
# and goes must not pass the wait and leave nothing to press).
notice_id=""
notice_shown() {
  notice_id="$(xdotool search --onlyvisible --name '^ZOV_AVODUZ$' 2>/dev/null | head -n1)"
  [ -n "$notice_id" ]
}
wait_for 60 notice_shown || win_fail "no notice after the renderer kept ending"
# Its button as a user presses it: the dialog has the keyboard, Return
# answers it (a key sent to a window directly is ignored by GTK).
xdotool windowfocus --sync "$notice_id" 2>/dev/null || true
xdotool key --clearmodifiers Return
rc=0
wait "$win_pid" || rc=$?
win_pid=""
[ "$rc" -eq 0 ] || win_fail "exit code $rc after the notice (expected 0); log: $(tail -n 20 "$sandbox/app.log")"
if sanitizer_report >/dev/null; then win_fail "sanitizer report: $(sanitizer_report | head -n 5)"; fi
session="$(ls -t "$LOCALAPPDATA/ZOV_AVODUZ/blackbox"/bb_*.jsonl 2>/dev/null | head -n1)"
[ -n "$session" ] || win_fail "no black box session was recorded"
[ "$(tail -n1 "$session")" = "#SESSION_END" ] || win_fail "the session $session was not closed"
echo "renderer_window: 2 passed, 0 failed"
