#!/usr/bin/env bash
# The black box recorder's sample as it runs: one a second (the headline),
# beside a bare C loop over every /proc/<pid>/stat at the same cadence, in a
# shuffled order each round; CPU time of the sampling thread, min and median,
# with the load. A sample reads every process each second (the busiest
# process weighs every process's CPU share and memory), so its goal is
# <= 1.0x that loop when it cannot be <= 1 ms. Then, with BACK_TO_BACK=1, the
# per-part figures of back-to-back samples (blackbox_bench), which find the
# machine almost unchanged and so understate a real sample.
#   ROUNDS=60 CHILDREN=0 bash bench/run_blackbox_bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${ROUNDS:-60}"
children="${CHILDREN:-0}"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target paced_bench blackbox_bench -j6 >/dev/null
"$root/build-release/bin/paced_bench" --what=blackbox --rounds="$rounds" --children="$children"
if [ "${BACK_TO_BACK:-0}" = 1 ]; then
  echo
  echo "back to back (not the recorder's pace):"
  "$root/build-release/bin/blackbox_bench" --benchmark_filter='BuildSampleOnly|RefreshProcessesOnly|RefreshCpuAndMemoryOnly|WriteLineOnly|Trim'
fi
