# Shared by the window benches (sourced): the release build they time, the
# virtual display they run on, and the settings each run starts from.

# The default settings (the recorder starts, the update check runs), except
# that the update check asks a closed loopback port: nothing reaches out.
bench_settings='{"autoStartWindows":false,"autoStartBlackbox":true,"scheduleEnabled":false,"scheduleMode":"on_boot","scheduleTime":"09:00","scheduleWeekday":1,"taskLogCheck":true,"taskSafeClean":false,"taskSaveReport":true,"lastRunAt":null,"lastRunSummary":null,"lastReportPath":null,"reportsDir":"","updateServerUrl":"http://127.0.0.1:9/latest.json","autoCheckUpdates":true}'

# Builds the front end and the given release targets.
bench_build_release() {
  bash scripts/ui-packages
  (cd ui && npm run --silent build)
  cmake --preset release >/dev/null
  cmake --build --preset release -j"${ZOV_JOBS:-4}" --target "$@" >/dev/null
}

# Outside the benches' own display: builds the release targets named before
# "--" and runs the script after it (with its arguments) again on an X server
# and a session bus of its own, so that the bus and accessibility daemons GTK
# starts end with it. On that display it returns at once.
bench_on_own_display() {
  [ -n "${ZOV_BENCH_IN_XVFB:-}" ] && return 0
  local targets=()
  while [ "$1" != -- ]; do
    targets+=("$1")
    shift
  done
  shift
  bench_build_release "${targets[@]}"
  ZOV_BENCH_IN_XVFB=1 exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" bash "$@"
}

# "min median" of a column (the first unless named) of numbers, one row a line.
bench_min_median() {
  cut -d' ' -f"${2:-1}" "$1" | sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; print a[1], m}'
}

# A home of its own under the folder for one run of the Linux program: the
# Windows folders' stand-ins and the XDG folders, empty but for the settings.
bench_fresh_home() {
  local w="$1"
  export LOCALAPPDATA="$w/local" APPDATA="$w/roaming" USERPROFILE="$w/home"
  export XDG_DATA_HOME="$w/data" XDG_CONFIG_HOME="$w/config" XDG_CACHE_HOME="$w/cache"
  rm -rf "$w/local" "$w/roaming" "$w/home" "$w/data" "$w/config" "$w/cache"
  mkdir -p "$LOCALAPPDATA/ZOV_AVODUZ" "$APPDATA" "$USERPROFILE"
  printf '%s' "$bench_settings" > "$LOCALAPPDATA/ZOV_AVODUZ/settings.json"
}

# The run's scratch folder ($work) and the program it has started ($pid, or
# empty), both gone when the bench ends, however it ends.
bench_scratch() {
  work="$(mktemp -d)"
  pid=""
  trap bench_scratch_end EXIT
}
bench_scratch_end() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
