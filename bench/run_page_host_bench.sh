#!/usr/bin/env bash
# A command round trip (get_live_telemetry over the real bridge) as the page
# sees it: through the page host in headless Chromium (the engine of the
# Windows window) beside the WebKitGTK window's script message handler.
# Each run times 20 batches of 25 calls after a warm-up and reports the least
# and the median batch (per call);
# runs are interleaved in shuffled order (bench/interleave.py --reported).
# Without a browser, `direct` is the command called in the process and `raw`
# the same call as an HTTP request to the page host over a kept-alive loopback
# connection: raw − direct is what the host itself adds to a round trip (the
# browsers' own request paths differ, so the in-page difference is not only
# the host's). Prints per side the least minimum and the median of the
# medians, in ms.
#   RUNS=15 bash bench/run_page_host_bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${RUNS:-15}"
cd "$root"

if [ -z "${ZOV_BENCH_IN_XVFB:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j"${ZOV_JOBS:-4}" --target page_host_bench >/dev/null
  ZOV_BENCH_IN_XVFB=1 exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi

export LANG="${LANG:-C.UTF-8}"
bench="$root/build-release/bin/page_host_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A data folder of its own; nothing of the user's is read or changed.
export LOCALAPPDATA="$work/local" APPDATA="$work/roaming" USERPROFILE="$work/home" TEMP="$work/tmp" TMP="$work/tmp"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$LOCALAPPDATA" "$APPDATA" "$USERPROFILE" "$TEMP" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

echo "side min_ms median_ms (per round trip, $runs runs each)"
python3 bench/interleave.py --reported "$runs" "webkit=$bench webkit" "pagehost=$bench pagehost /usr/bin/chromium" \
  "direct=$bench direct" "raw=$bench raw" | tee "$work/out.txt"
awk '{ m[$1] = $3; n[$1] = $2 }
  END {
    printf "in the page: Chromium over the page host minus WebKitGTK: %.3f ms (median), %.3f ms (min)\n", m["pagehost"] - m["webkit"], n["pagehost"] - n["webkit"]
    printf "the page host itself (raw - direct): %.3f ms (median), %.3f ms (min)\n", m["raw"] - m["direct"], n["raw"] - n["direct"]
  }' "$work/out.txt"
