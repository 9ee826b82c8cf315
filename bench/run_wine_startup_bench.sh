#!/usr/bin/env bash
# Start-up under Wine beside the Linux window: the time from starting the
# program to the overview's first data on screen (the page's own first-data
# mark). Windows: zov-avoduz.exe under Wine in a throw-away prefix with a
# stand-in msedge.exe; the page it serves is opened in Debian's Chromium
# (kept running, as a browser the system has started before) as soon as the
# stand-in has been given the address. Linux: the WebKitGTK program. Runs are
# interleaved; prints min and median of both. The Windows executable is the
# Debug build scripts/build-windows makes, the Linux one the Release build.
#   RUNS=7 bash bench/run_wine_startup_bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${RUNS:-7}"
cd "$root"
# shellcheck source=startup/window_bench.sh
source bench/startup/window_bench.sh

[ -n "${ZOV_BENCH_IN_XVFB:-}" ] || bash scripts/build-windows >/dev/null
bench_on_own_display zov-avoduz -- "$0" "$@"

export LANG="${LANG:-C.UTF-8}"
app="$root/build-release/bin/zov-avoduz"
exe="$root/build-windows/bin/zov-avoduz.exe"
fake="$root/build-windows/bin/zov_fake_browser.exe"
work="$(mktemp -d)"
pid=""
wine_pid=""
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/run" WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d;winebrowser.exe=d"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [ -n "$wine_pid" ] && kill -0 "$wine_pid" 2>/dev/null; then kill -KILL "$wine_pid" 2>/dev/null || true; fi
  exec 4>&- 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
now_ms() { date +%s%3N; }
win_path() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }

# One Wine session for all runs, booted before the first.
wine wineboot -i >"$work/wineboot.txt" 2>&1 </dev/null
wineserver -w
wineserver -p
mkdir -p "$work/edge"
cp "$fake" "$work/edge/msedge.exe"
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe' /ve \
  /d "$(win_path "$work/edge/msedge.exe")" /f >/dev/null 2>&1 </dev/null
coproc PAGE { node "$root/bench/startup/wine_first_data.mjs"; }

fresh_data() {
  rm -rf "$work/local"
  mkdir -p "$work/local/ZOV_AVODUZ"
  printf '%s' "$bench_settings" >"$work/local/ZOV_AVODUZ/settings.json"
}

run_linux() {
  local probe="$work/probe" start first=""
  fresh_data
  rm -f "$probe"
  start="$(now_ms)"
  LOCALAPPDATA="$work/local" ZOV_SHELL_PROBE_FILE="$probe" "$app" &
  pid=$!
  for _ in $(seq 2400); do
    if [ -f "$probe" ]; then
      first="$(grep -o '"firstData":"[0-9]*"' "$probe" | grep -o '[0-9][0-9]*' || true)"
      [ -n "$first" ] && break
    fi
    sleep 0.05
  done
  [ -n "$first" ] || { echo "bench: the Linux window never marked its first data" >&2; exit 1; }
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "$((first - start))"
}

run_wine() {
  local log="$work/browser.log" start first
  fresh_data
  rm -f "$log"
  echo "$log" >&"${PAGE[1]}"
  start="$(now_ms)"
  ZOV_FAKE_BROWSER_LOG="$(win_path "$log")" \
    wine cmd /c "set LOCALAPPDATA=$(win_path "$work/local")&& $(win_path "$exe")" </dev/null >/dev/null 2>&1 &
  wine_pid=$!
  read -r first <&"${PAGE[0]}"
  [ "$first" != none ] || { echo "bench: the page served under Wine never marked its first data" >&2; exit 1; }
  wine taskkill /f /im zov-avoduz.exe >/dev/null 2>&1 </dev/null || true
  wait "$wine_pid" 2>/dev/null || true
  wine_pid=""
  wine taskkill /f /im msedge.exe >/dev/null 2>&1 </dev/null || true
  echo "$((first - start))"
}

: >"$work/linux" && : >"$work/wine"
run_wine >/dev/null  # the first Wine start loads the prefix's files; not counted
for i in $(seq "$runs"); do
  if [ $((i % 2)) = 1 ]; then
    run_linux >>"$work/linux"
    run_wine >>"$work/wine"
  else
    run_wine >>"$work/wine"
    run_linux >>"$work/linux"
  fi
  echo "run $i: linux $(tail -n1 "$work/linux") ms · wine $(tail -n1 "$work/wine") ms" >&2
done
read -r l_min l_med < <(bench_min_median "$work/linux")
read -r w_min w_med < <(bench_min_median "$work/wine")
echo "first data on screen (ms): Linux window min $l_min median $l_med · Windows build under Wine min $w_min median $w_med"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
