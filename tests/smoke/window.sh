# Drives the real program's window on the current X display (run the script
# under xvfb-run -a -s "-screen 0 1600x1000x24"). Source it, then:
#   win_begin                          sandbox + loopback update server
#   win_start <zov-avoduz> [args…]     start it; wait for the window and the loaded page
#   win_goto hardware [processes]      a sidebar item, then a tab (ids or labels)
#   win_wait_text 'RAM 테스트' [60]    wait until the page text matches (a JS regex)
#   win_click '용량 스캔'              click a control by its label (exact, prefix, then part)
#   win_click_in dialog '휴지통으로 이동'  … only among those in a dialog or a data-card
#   win_click_data tile=…              click a control by a data attribute
#   win_fill '탐색할 폴더' /tmp/x      click a field, replace its text, type
#   win_key Return                     press keys (xdotool names)
#   win_click_at 640 400               click at view coordinates
#   win_reveal '대용량 파일 찾기'       scroll until that control is in the upper part of the view
#   win_shot docs/screenshots/x.png    screenshot of the window (palette PNG)
#   win_stop                           SIGTERM; fails unless it exits 0
# win_text prints the page text, win_match REGEX its first group, win_targets
# every control the probe sees. A failing step prints why and exits 1 (with
# the page text and controls in the log). The page is read through the
# program's probe file (ZOV_SHELL_PROBE_FILE), rewritten a few times a second.

win_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=sandbox.sh
source "$win_dir/sandbox.sh"

win_title='ZOV_AVODUZ — Windows PC 진단 및 유지보수'
win_pid=""
win_id=""
win_probe=""
win_last_action=0
win_name="${win_name:-window}"
# A step that fails inside $(…) ends only that subshell: it signals the
# check's own shell, which then ends at once instead of retrying until the
# test's time limit.
win_main_pid=$$
trap 'exit 1' USR1

win_fail() {
  echo "$win_name: FAILED: $*" >&2
  if [ -n "$win_probe" ] && [ -s "$win_probe" ]; then
    echo "--- page text ---" >&2
    win_text >&2 || true
    echo "--- controls ---" >&2
    win_targets >&2 || true
  fi
  [ "$BASHPID" = "$win_main_pid" ] || kill -USR1 "$win_main_pid"
  exit 1
}

win_begin() {
  export LANG="${LANG:-C.UTF-8}"
  # As under ctest's asan preset: WebKit and GTK keep their memory to the end.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
  [ -n "${DISPLAY:-}" ] || { echo "$win_name: no display (run under xvfb-run -a)" >&2; exit 1; }
  sandbox_begin
  # A session bus of its own, so that nothing GTK starts on it outlives the run.
  local bus
  bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)" || { echo "$win_name: no dbus-daemon" >&2; exit 1; }
  export DBUS_SESSION_BUS_ADDRESS="${bus%%$'\n'*}"
  sandbox_on_exit "kill ${bus##*$'\n'} 2>/dev/null"
  sandbox_on_exit win_kill
  sandbox_update_server || exit 1
  win_probe="$sandbox/probe"
}

win_kill() {
  if [ -n "$win_pid" ] && kill -0 "$win_pid" 2>/dev/null; then kill -KILL "$win_pid" 2>/dev/null || true; fi
  win_pid=""
}

win_now() { date +%s%3N; }
win_mark() { win_last_action="$(win_now)"; }
win_probe_run() { node "$win_dir/probe.mjs" "$win_probe" "$@"; }
win_text() { win_probe_run text; }
win_match() { win_probe_run match "$1"; }
win_targets() { win_probe_run targets; }
win_window_id() { xdotool search --name "^${win_title}\$" 2>/dev/null | head -n1; }
win_has_window() { [ -n "$(win_window_id)" ]; }
win_page_loaded() { [ "$(win_probe_run state 2>/dev/null)" = "loaded" ]; }
win_mapped() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }

# Starts the program with the probe on; unless it is started with --tray,
# waits for its mapped window and the page's first data.
win_start() {
  local bin="$1"; shift
  rm -f "$win_probe"
  ZOV_SHELL_PROBE_FILE="$win_probe" "$bin" "$@" >>"$sandbox/app.log" 2>&1 &
  win_pid=$!
  win_id=""
  local a
  for a in "$@"; do [ "$a" = "--tray" ] && return 0; done
  wait_for 60 win_has_window || win_fail "no window titled '$win_title'"
  win_id="$(win_window_id)"
  wait_for 30 win_mapped "$win_id" || win_fail "the window is not mapped"
  wait_for 60 win_page_loaded || win_fail "the page never loaded"
  # No window manager under Xvfb: give the window the keyboard ourselves.
  xdotool windowfocus --sync "$win_id" 2>/dev/null || true
  win_mark
}

# Sends SIGTERM and waits; the exit code must be 0.
win_stop() {
  [ -n "$win_pid" ] || return 0
  kill -TERM "$win_pid"
  local rc=0
  wait "$win_pid" || rc=$?
  win_pid=""
  [ "$rc" -eq 0 ] || win_fail "exit code $rc after SIGTERM (expected 0); log: $(tail -n 20 "$sandbox/app.log")"
}

# Waits up to $2 (60) seconds until the page text matches the regex $1.
win_wait_text() {
  wait_for "${2:-60}" win_match "$1" || win_fail "no text matching /$1/ within ${2:-60} s"
}

# Waits up to $2 (60) seconds until the page text no longer matches $1.
win_wait_gone() {
  local re="$1"
  win_absent() { ! win_match "$re"; }
  wait_for "${2:-60}" win_absent || win_fail "the text /$1/ is still there after ${2:-60} s"
}

# The box of a control, from a probe newer than the last action:
# "x y w h viewW viewH". Arguments as probe.mjs find takes them.
win_box() { win_probe_run --after "$win_last_action" find "$@"; }

# The window's offset of the web view (it fills the window from the bottom
# right: nothing above or beside it today).
win_view_offset() {
  local ww wh vw vh
  read -r ww wh < <(xwininfo -id "$win_id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  vw="$1"; vh="$2"
  echo "$(( ww - vw )) $(( wh - vh ))"
}

# Waits up to 60 s (a bound against a hang only) for the control found by
# the arguments (probe.mjs find) and prints its box.
win_find() {
  local box _
  for _ in $(seq 600); do
    box="$(win_box --enabled "$@" 2>/dev/null)" && { echo "$box"; return 0; }
    sleep 0.1
  done
  win_fail "no enabled control for: $*"
}

# Scrolls the page with the mouse wheel until the control found by the
# arguments has its middle between $1 and $2 (fractions of the view height,
# in hundredths), then prints its box.
win_scroll_into() {
  local lo="$1" hi="$2"; shift 2
  local box x y w h vw vh ox oy scrolls=0
  box="$(win_find "$@")"
  read -r x y w h vw vh <<<"$box"
  local cx=$(( x + w / 2 )) cy=$(( y + h / 2 ))
  while [ "$cy" -lt $(( vh * lo / 100 )) ] || [ "$cy" -ge $(( vh * hi / 100 )) ]; do
    [ "$scrolls" -lt 40 ] || win_fail "could not scroll to: $*"
    local wheel=5
    [ "$cy" -lt $(( vh * lo / 100 )) ] && wheel=4
    read -r ox oy <<<"$(win_view_offset "$vw" "$vh")"
    xdotool mousemove --window "$win_id" $(( ox + cx )) $(( oy + vh / 2 )) click --repeat 2 "$wheel"
    scrolls=$(( scrolls + 1 ))
    win_mark
    sleep 0.4
    box="$(win_find "$@")"
    read -r x y w h vw vh <<<"$box"
    # Not moved yet: a loaded machine may take a while to scroll; a few
    # readings more before this counts as the page's end.
    local again
    for again in 1 2 3; do
      [ $(( y + h / 2 )) -eq "$cy" ] || break
      win_mark
      sleep 0.4
      box="$(win_find "$@")"
      read -r x y w h vw vh <<<"$box"
    done
    cx=$(( x + w / 2 ))
    # The page's end: as near as it gets, if that is in the view at all.
    if [ $(( y + h / 2 )) -eq "$cy" ]; then
      [ "$cy" -ge 0 ] && [ "$cy" -lt "$vh" ] && break
      win_fail "could not scroll to: $*"
    fi
    cy=$(( y + h / 2 ))
  done
  echo "$box"
}

# Clicks the middle of the control found by the arguments, scrolling it into
# the view first.
win_click_found() {
  local box x y w h vw vh ox oy
  box="$(win_scroll_into 0 100 "$@")"
  read -r x y w h vw vh <<<"$box"
  read -r ox oy <<<"$(win_view_offset "$vw" "$vh")"
  xdotool mousemove --window "$win_id" $(( ox + x + w / 2 )) $(( oy + y + h / 2 )) click 1
  win_mark
  sleep 0.3
}

# Scrolls until the control labelled $1 sits in the upper third of the view.
win_reveal() { win_scroll_into 5 35 --label "$1" --nth "${2:-0}" >/dev/null; }

# Clicks a control by its label; $2 picks the Nth (from 0) of several.
win_click() { win_click_found --label "$1" --nth "${2:-0}"; }
# Clicks a control by its label among those of one scope: "dialog" or a
# data-card name.
win_click_in() { win_click_found --in "$1" --label "$2" --nth "${3:-0}"; }
# Clicks a control by a data attribute (KEY=VALUE, e.g. nav=hardware).
win_click_data() { win_click_found --data "$1" --nth "${2:-0}"; }

# Clicks at view coordinates.
win_click_at() {
  local ox oy vw vh
  read -r vw vh < <(xwininfo -id "$win_id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  read -r ox oy <<<"$(win_view_offset "$vw" "$vh")"
  xdotool mousemove --window "$win_id" $(( ox + $1 )) $(( oy + $2 )) click 1
  win_mark
  sleep 0.3
}

# Waits until the probe has been rewritten since the last action.
win_wait_fresh() {
  win_fresh() { win_probe_run --after "$win_last_action" state; }
  wait_for 60 win_fresh || win_fail "the page probe stopped"
}

# A sidebar item, then a tab: each by its id (data-nav / data-tab) or label.
win_goto() {
  win_wait_fresh
  if win_box --data "nav=$1" >/dev/null 2>&1 || ! win_box --label "$1" >/dev/null 2>&1; then
    win_click_data "nav=$1"
  else
    win_click "$1"
  fi
  [ -n "${2:-}" ] || return 0
  local _
  for _ in $(seq 300); do
    if win_box --data "tab=$2" >/dev/null 2>&1; then win_click_data "tab=$2"; return 0; fi
    if win_box --label "$2" >/dev/null 2>&1; then win_click "$2"; return 0; fi
    sleep 0.1
  done
  win_fail "no tab '$2' on page '$1'"
}

# Presses keys (xdotool key names, e.g. Return, ctrl+a).
win_key() {
  xdotool key --clearmodifiers "$@"
  win_mark
  sleep 0.2
}

# Types text into the focused control.
win_type() {
  xdotool type --delay 20 -- "$1"
  win_mark
  sleep 0.2
}

# Replaces the text of the field labelled $1 with $2.
win_fill() {
  win_click "$1"
  win_key ctrl+a BackSpace
  win_type "$2"
}

# A screenshot of the window as a palette PNG (small enough to keep). The
# page is read from its document, which the screen shows a moment later (a
# blurred dialog backdrop takes a second to draw in a virtual X server): the
# shot is taken at least 1.5 s after the last action, once two in a row 0.4 s
# apart differ in fewer than 0.5 % of their pixels (a spinner or a ticking
# figure may still move), or after 10 s.
win_shot() {
  mkdir -p "$(dirname "$1")"
  local a="$sandbox/shot_a.png" b="$sandbox/shot_b.png" diff _
  local settle=$(( win_last_action + 1500 ))
  while [ "$(win_now)" -lt "$settle" ]; do sleep 0.1; done
  import -window "$win_id" "png:$a" || win_fail "screenshot failed"
  for _ in $(seq 25); do
    sleep 0.4
    import -window "$win_id" "png:$b" || win_fail "screenshot failed"
    diff="$(compare -metric AE "$a" "$b" null: 2>&1 || true)"
    mv "$b" "$a"
    awk -v d="$diff" 'BEGIN { exit !(d + 0 < 5000 && d ~ /^[0-9.e+]+$/) }' && break
  done
  convert "$a" +dither -colors 128 "PNG8:$1" || win_fail "could not write $1"
  local colours
  colours="$(identify -format '%k' "$1")"
  [ "$colours" -gt 16 ] || win_fail "the screenshot $1 has only $colours colours"
}
