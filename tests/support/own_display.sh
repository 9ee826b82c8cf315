#!/usr/bin/env bash
# Runs a command under an X server of its own. Xvfb picks a free display
# itself (-displayfd), so window tests started at the same time never race for
# one, as `xvfb-run -a` does; the server ends with the command.
#   own_display.sh [--scratch-home] COMMAND [ARGS…]
# --scratch-home: HOME, the XDG folders and a session bus of the command's own
# in a temporary folder, so that GTK's dconf, at-spi and D-Bus files never
# reach the user's home.
set -euo pipefail
scratch_home=0
if [ "${1:-}" = "--scratch-home" ]; then scratch_home=1; shift; fi
[ "$#" -gt 0 ] || { echo "own_display: no command" >&2; exit 2; }

dir="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${ZOV_XVFB_SCREEN:-1600x1000x24}" -nolisten tcp -noreset \
  3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
# The number is written once the server takes connections; the wait only
# bounds a server that never comes up.
for _ in $(seq 600); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "own_display: Xvfb ended:" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "own_display: Xvfb did not come up" >&2; exit 1; }
export DISPLAY=":$(tr -dc '0-9' <"$dir/display")"
unset WAYLAND_DISPLAY

if [ "$scratch_home" = 1 ]; then
  export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"
  export XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/run"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  status=0
  dbus-run-session -- "$@" || status=$?
  exit "$status"
fi
status=0
"$@" || status=$?
exit "$status"
