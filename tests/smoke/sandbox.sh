# A scratch home for one run of the program or of zov-invoke, sourced by the
# window checks and the fixture captures:
#   source sandbox.sh
#   sandbox_begin                 # $sandbox: a fresh folder, removed on exit
#   sandbox_update_server         # a loopback update server and its settings
#   sandbox_on_exit 'kill …'      # more clean-up, run before the folder goes
# The Windows folders the program reads (LOCALAPPDATA, APPDATA, USERPROFILE,
# TEMP) and the freedesktop ones (data, config, cache, so the trash too) all
# point inside it; nothing of the user's own is read or changed.

sandbox=""
sandbox_cleanups=()

sandbox_cleanup() {
  local i
  for (( i = ${#sandbox_cleanups[@]} - 1; i >= 0; i-- )); do eval "${sandbox_cleanups[$i]}" || true; done
  sandbox_cleanups=()
  if [ -n "$sandbox" ]; then rm -rf "$sandbox"; fi
  sandbox=""
}

# Registers a shell command to run at exit, the latest first.
sandbox_on_exit() { sandbox_cleanups+=("$1"); }

# A fresh sandbox; one begun before is cleaned up first.
sandbox_begin() {
  sandbox_cleanup
  sandbox="$(mktemp -d)"
  trap sandbox_cleanup EXIT
  export LOCALAPPDATA="$sandbox/local" APPDATA="$sandbox/roaming" USERPROFILE="$sandbox/home"
  export TEMP="$sandbox/local/Temp" TMP="$sandbox/local/Temp"
  export XDG_DATA_HOME="$sandbox/data" XDG_CONFIG_HOME="$sandbox/config" XDG_CACHE_HOME="$sandbox/cache"
  mkdir -p "$LOCALAPPDATA/ZOV_AVODUZ" "$APPDATA" "$USERPROFILE" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
}

# Starts a loopback update server whose manifest names the running version and
# writes the sandbox's settings with its address, so that the start-up update
# check never leaves the machine. $sandbox_update_port is its port.
sandbox_update_server() {
  node -e '
    const http = require("http");
    const manifest = JSON.stringify({ version: "1.3.1", releaseDate: "2026-12-15", notes: "", downloadUrl: "", sha256: "", sizeBytes: 0 });
    const s = http.createServer((req, res) => { res.writeHead(200, { "content-type": "application/json" }); res.end(manifest); });
    s.listen(0, "127.0.0.1", () => { require("fs").writeFileSync(process.argv[1], String(s.address().port)); });
  ' "$sandbox/update_port" &
  sandbox_on_exit "kill $! 2>/dev/null"
  local _
  for _ in $(seq 300); do [ -s "$sandbox/update_port" ] && break; sleep 0.1; done
  [ -s "$sandbox/update_port" ] || { echo "sandbox: the loopback update server did not start" >&2; return 1; }
  sandbox_update_port="$(cat "$sandbox/update_port")"
  cat > "$LOCALAPPDATA/ZOV_AVODUZ/settings.json" <<JSON
{
  "autoStartWindows": false,
  "autoStartBlackbox": false,
  "scheduleEnabled": false,
  "scheduleMode": "on_boot",
  "scheduleTime": "09:00",
  "scheduleWeekday": 1,
  "taskLogCheck": true,
  "taskSafeClean": false,
  "taskSaveReport": true,
  "lastRunAt": null,
  "lastRunSummary": null,
  "lastReportPath": null,
  "reportsDir": "",
  "updateServerUrl": "http://127.0.0.1:$sandbox_update_port/latest.json",
  "autoCheckUpdates": true
}
JSON
}

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
  local deadline=$(( $(date +%s%N) + $1 * 1000000000 )); shift
  while :; do
    if "$@" >/dev/null 2>&1; then return 0; fi
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
