#!/usr/bin/env bash
# zov-avoduz.exe under Wine, end to end, with a stand-in msedge.exe registered
# under App Paths in the throw-away prefix:
#   page   a visible start: the stand-in is started as the app window, and the
#          address it was given is driven in Debian's Chromium (the overview
#          with this Wine machine's figures, every page, the events, the tray
#          tooltip; hide and show); quit_app ends the program with 0 and
#          closes the window.
#   tray   a --tray start: nothing opens and recording starts; the tray's
#          clicks and its six entries through the messages Windows sends; the
#          window started anew after the user closed it; Explorer restarting;
#          the end of the session closes the black box session with its end
#          marker and ends the program with 0.
#   quit   a --tray start ended from the tray menu: exit 0, session closed.
#   nobrowser  no Edge or Chrome: the default browser is asked instead.
#   desktop_wine_test.sh WINE ZOV-AVODUZ.EXE ZOV-INVOKE.EXE FAKE-BROWSER.EXE DRIVER.EXE UI-DIR OUT-DIR PHASE
# Needs the Wine prefix (with its X display) that scripts/test-windows prepares.
set -euo pipefail
wine="$1" exe_host="$2" invoke_host="$3" fake_host="$4" driver_host="$5" ui_dir="$6" out="$7" phase="$8"
if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "desktop_wine_test: no prepared Wine prefix; run through scripts/test-windows" >&2
  exit 2
fi
fail() { echo "FAIL ($phase): $*" >&2; exit 1; }
mkdir -p "$out"

work="$(mktemp -d "${TMPDIR:-/tmp}/zov-desktop-wine.XXXXXX")"
app_paths='HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill -KILL "$app_pid" 2>/dev/null || true; fi
  timeout 60 "$wine" reg delete "$app_paths" /f >/dev/null 2>&1 </dev/null || true
  timeout 60 "$wine" reg delete "$run_key" /v ZOV_AVODUZ /f >/dev/null 2>&1 </dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
win_path() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }

# The stand-in browser, under the name the program looks for.
mkdir -p "$work/edge" "$work/local/ZOV_AVODUZ"
cp "$fake_host" "$work/edge/msedge.exe"
timeout 60 "$wine" reg add "$app_paths" /ve /d "$(win_path "$work/edge/msedge.exe")" /f >/dev/null </dev/null ||
  fail "cannot register the stand-in browser"
# The start-up update check asks a closed loopback port: nothing leaves the machine.
printf '{"autoStartWindows":false,"autoStartBlackbox":false,"scheduleEnabled":false,"scheduleMode":"on_boot","scheduleTime":"09:00","scheduleWeekday":1,"taskLogCheck":true,"taskSafeClean":false,"taskSaveReport":true,"lastRunAt":null,"lastRunSummary":null,"lastReportPath":null,"reportsDir":"","updateServerUrl":"http://127.0.0.1:9/latest.json","autoCheckUpdates":true}' \
  >"$work/local/ZOV_AVODUZ/settings.json"

local_win="$(win_path "$work/local")"
state="$work/state.json"
browser_log="$work/browser.log"
# Wine sets LOCALAPPDATA from the prefix's profile, so cmd.exe sets it inside.
start_app() {
  rm -f "$state" "$browser_log"
  ZOV_FAKE_BROWSER_LOG="$(win_path "$browser_log")" ZOV_WIN_SHELL_STATE_FILE="$(win_path "$state")" \
    "$wine" cmd /c "set LOCALAPPDATA=$local_win&& $(win_path "$exe_host") $*" </dev/null >"$work/app.out" 2>&1 &
  app_pid=$!
}
# Waits (bounded only against a hang) for a condition.
wait_for() {
  local limit="$1"
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.3
  done
}
field() { python3 -c 'import json,sys; s=json.load(open(sys.argv[1])); exec("print(" + sys.argv[2] + ")")' "$state" "$1" 2>/dev/null; }
has_state() { [ -s "$state" ] && [ "$(field "s['loop']")" = True ]; }
# Sets rc to the program's exit code once it has ended.
app_exit() {
  rc=0
  wait_for 120 app_ended || fail "the program did not end"
  wait "$app_pid" || rc=$?
  app_pid=""
}
driver() { timeout 60 "$wine" "$(win_path "$driver_host")" "$@" </dev/null 2>>"$work/driver.err" | tr -d '\r'; }
window_state() { driver window "$(field "s['browser']['pid']")"; }
newest_session() { ls -t "$work/local/ZOV_AVODUZ/blackbox/"*.jsonl 2>/dev/null | head -1; }
session_closed() { local f; f="$(newest_session)"; [ -n "$f" ] && [ "$(tail -n 1 "$f" | tr -d '\r\n ')" = "#SESSION_END" ]; }
tooltip_is() { [ "$(field "s['tooltip']")" = "$1" ]; }
menu_text() { field "next(m['text'] for m in s['menu'] if m.get('id') == '$1')"; }
menu_command() { field "next(m['command'] for m in s['menu'] if m.get('id') == '$1')"; }
recording_tip='ZOV_AVODUZ — 돌연사 블랙박스 1초 감시 중'
standby_tip='ZOV_AVODUZ — 트레이 상주 대기 중 (클릭하여 열기)'
launches_are() { [ "$(field "s['browser']['launches']")" = "$1" ]; }
window_is() { [ "$(driver window "$1")" = "$2" ]; }
menu_is() { [ "$(field "s['menuOpen'], s['menusShown']")" = "$1" ]; }
menu_text_is() { [ "$(menu_text "$1")" = "$2" ]; }
tray_adds_are() { [ "$(field "s['trayAdds']")" = "$1" ]; }
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

case "$phase" in
page)
  # The figures as zov-invoke.exe answers them on the same machine.
  timeout --kill-after=5 120 "$wine" cmd /c "set LOCALAPPDATA=$local_win&& $(win_path "$invoke_host") get_system_overview" \
    </dev/null >"$work/overview.txt" 2>&1 || true
  overview="$(tr -d '\r' <"$work/overview.txt" | sed -n 's/^OK //p')"
  [ -n "$overview" ] || fail "zov-invoke.exe answered no overview: $(cat "$work/overview.txt")"
  host="$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["hostName"])' "$overview")"
  total="$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["totalMemoryBytes"])' "$overview")"

  start_app
  wait_for 120 has_state || fail "the program did not start: $(cat "$work/app.out")"
  wait_for 120 grep -q -- '--app=' "$browser_log" || fail "the stand-in browser was not started: $(cat "$state")"
  line="$(head -n 1 "$browser_log")"
  for arg in '--app=http://127.0.0.1:' '--window-size=1280,820' "--user-data-dir=$local_win\\ZOV_AVODUZ\\browser" \
             '--no-first-run' '--no-default-browser-check' '--disable-sync'; do
    [[ "$line" == *"$arg"* ]] || fail "the browser's command line lacks $arg"
  done
  [ "$(field "s['browser']['kind']")" = edge ] || fail "the window is not the Edge app window"
  wait_for 60 window_is "$(field "s['browser']['pid']")" "visible 1280 820" ||
    fail "the app window is not shown at 1280 x 820: $(window_state)"
  settings="$(python3 -c 'import json,sys; print(json.dumps(dict(zip(sys.argv[1::2], sys.argv[2::2]))))' \
    urlFile "$browser_log" stateFile "$state" host "$host" totalMemoryBytes "$total" \
    selfPid "$(field "s['pid']")" shot "$out/windows_overview.png" wine "$wine" driver "$(win_path "$driver_host")")"
  (cd "$ui_dir" && node e2e/windows/desktop_page.mjs "$settings") || fail "the page checks failed"
  app_exit
  [ "$rc" = 0 ] || fail "quit_app ended the program with $rc"
  wait_for 30 grep -qx closed "$browser_log" || fail "the app window was left open"
  echo "desktop page: ok (host $host, screenshot $out/windows_overview.png)"
  ;;
tray)
  start_app --tray
  wait_for 120 has_state || fail "the program did not start: $(cat "$work/app.out")"
  hwnd="$(field "s['window']")"
  [ "$(field "s['trayShown']")" = True ] || fail "no tray icon"
  [ "$(field "s['icon']['width']") $(field "s['icon']['height']")" = "32 32" ] || fail "the icon is not the system's 32 x 32"
  # A hidden start opens nothing and records.
  wait_for 60 tooltip_is "$recording_tip" || fail "a --tray start does not record (tooltip $(field "s['tooltip']"))"
  # The six entries in order, with their texts as the menu holds them.
  entries="$(field "' | '.join(m.get('id', '-') + '=' + m.get('text', '') for m in s['menu'])")"
  expected="show=ZOV_AVODUZ 창 열기 | toggle_blackbox=블랙박스 1초 기록 중지 | toggle_autostart=Windows 시작 시 자동 실행: 꺼짐 | open_logs=블랙박스 로그 폴더 열기 | -= | quit=ZOV_AVODUZ 완전 종료"
  [ "$entries" = "$expected" ] && [ "$(field "len(s['menu'])")" = 6 ] || fail "the menu reads: $entries"
  [ "$(field "s['browser']['launches']")" = 0 ] || fail "a --tray start opened the window"

  # Left press, pointer moves and right press open nothing; the left release does.
  driver tray "$hwnd" ldown; driver tray "$hwnd" move; driver tray "$hwnd" rdown
  driver menu "$hwnd" 9999  # an id no entry has: ignored; the messages before it were handled
  [ "$(field "s['browser']['launches']") $(field "s['menusShown']")" = "0 0" ] || fail "a press or a move acted"
  driver tray "$hwnd" lup
  wait_for 60 launches_are 1 ||
    fail "the left release did not open the window"
  wait_for 60 window_is "$(field "s['browser']['pid']")" "visible 1280 820" ||
    fail "the window did not show"
  # The right release opens the menu (and only the menu); it closes again.
  driver tray "$hwnd" rup
  wait_for 30 menu_is "True 1" ||
    fail "the right click did not open the menu"
  driver cancel-menu "$hwnd"
  wait_for 30 menu_is "False 1" ||
    fail "the menu did not close"
  [ "$(field "s['browser']['launches']")" = 1 ] || fail "the right click opened a window"

  # The user minimises the window: a double click brings it back; closes it:
  # the next click starts it anew.
  pid1="$(field "s['browser']['pid']")"
  driver minimise "$pid1"
  wait_for 30 window_is "$pid1" minimised ||
    fail "the window did not minimise"
  driver tray "$hwnd" ldbl
  wait_for 30 window_is "$pid1" "visible 1280 820" ||
    fail "the double click did not bring the window back"
  driver close "$pid1"
  wait_for 30 grep -qx closed "$browser_log" || fail "the stand-in did not close"
  driver menu "$hwnd" "$(menu_command show)"
  wait_for 60 launches_are 2 ||
    fail "show did not start the closed window anew"
  [ "$(field "s['browser']['pid']")" != "$pid1" ] || fail "the window was not started anew"

  # The black box entry stops and starts recording, the texts following.
  driver menu "$hwnd" "$(menu_command toggle_blackbox)"
  wait_for 60 tooltip_is "$standby_tip" || fail "stopping from the tray left the tooltip $(field "s['tooltip']")"
  [ "$(menu_text toggle_blackbox)" = '블랙박스 1초 기록 시작' ] || fail "the entry reads $(menu_text toggle_blackbox)"
  session_closed || fail "the stopped session has no end marker"
  driver menu "$hwnd" "$(menu_command toggle_blackbox)"
  wait_for 60 tooltip_is "$recording_tip" || fail "starting from the tray left the tooltip $(field "s['tooltip']")"

  # The start-with-Windows entry writes and removes the Run value.
  driver menu "$hwnd" "$(menu_command toggle_autostart)"
  wait_for 30 menu_text_is toggle_autostart "Windows 시작 시 자동 실행: 켜짐" ||
    fail "the start-with-Windows entry reads $(menu_text toggle_autostart)"
  timeout 60 "$wine" reg query "$run_key" /v ZOV_AVODUZ </dev/null | tr -d '\r' | grep -q -- '--tray' || fail "no Run value with --tray"
  driver menu "$hwnd" "$(menu_command toggle_autostart)"
  wait_for 30 menu_text_is toggle_autostart "Windows 시작 시 자동 실행: 꺼짐" ||
    fail "the start-with-Windows entry reads $(menu_text toggle_autostart)"
  if timeout 60 "$wine" reg query "$run_key" /v ZOV_AVODUZ >/dev/null 2>&1 </dev/null; then fail "the Run value stayed"; fi

  # Explorer restarts: the icon is added again.
  adds="$(field "s['trayAdds']")"
  driver taskbar-created "$hwnd"
  wait_for 30 tray_adds_are "$((adds + 1))" ||
    fail "the icon was not added again after TaskbarCreated"

  # The black box folder opens in Explorer; the program keeps answering.
  driver menu "$hwnd" "$(menu_command open_logs)"
  driver tray "$hwnd" lup
  wait_for 30 has_state || fail "the program stopped after open_logs"

  # Windows ends the session: the quit path closes the black box session.
  answer="$(driver end-session "$hwnd")"
  [ "$answer" = yes ] || fail "WM_QUERYENDSESSION answered '$answer'"
  session_closed || fail "the session file has no end marker after WM_ENDSESSION: $(tail -n 2 "$(newest_session)")"
  app_exit
  [ "$rc" = 0 ] || fail "the end of the session ended the program with $rc"
  echo "desktop tray: ok (six entries, clicks, window restarted, toggles, TaskbarCreated, end of session)"
  ;;
quit)
  start_app --tray
  wait_for 120 has_state || fail "the program did not start: $(cat "$work/app.out")"
  wait_for 60 tooltip_is "$recording_tip" || fail "a --tray start does not record"
  driver menu "$(field "s['window']")" "$(menu_command quit)"
  app_exit
  [ "$rc" = 0 ] || fail "quit from the tray ended the program with $rc"
  session_closed || fail "quitting left the session without its end marker"
  [ "$(field "s['trayShown']")" = False ] || fail "the tray icon stayed after quitting"
  echo "desktop quit: ok"
  ;;
nobrowser)
  # Neither Edge nor Chrome: the page goes to the default browser (which the
  # test prefix has not: Wine's is switched off), and the program runs on.
  timeout 60 "$wine" reg delete "$app_paths" /f >/dev/null 2>&1 </dev/null || true
  start_app
  wait_for 120 has_state || fail "the program did not start: $(cat "$work/app.out")"
  [ "$(field "s['browser']['kind']") $(field "s['browser']['launches']")" = "default 1" ] ||
    fail "without a Chromium browser the window went to: $(field "s['browser']")"
  [ ! -e "$browser_log" ] || fail "the stand-in was started without being registered"
  driver menu "$(field "s['window']")" "$(menu_command quit)"
  app_exit
  [ "$rc" = 0 ] || fail "quit ended the program with $rc"
  echo "desktop nobrowser: ok"
  ;;
*)
  fail "unknown phase"
  ;;
esac
