#!/usr/bin/env bash
# The log analysis (zov-invoke analyze_windows_logs, 30 days) beside
# `evtxexport -f xml` (libevtx-utils) on the same System log, both as whole
# processes, interleaved in a shuffled order each round (bench/interleave.py):
# wall time and peak memory (the process's largest resident set), min and
# median. The .evtx is made from the real sample in tests/fixtures/evtx by
# repeating its chunks with the records renumbered (bench/make_evtx.py): its
# events are that Application log's, so it holds no Kernel-Power 41 incident.
# The XML export (bench/make_event_export.py) holds one incident per 20,000
# events, so its analysis runs the look-backs. Linearity: the .evtx at
# EVTX_BIG events against EVTX_EVENTS, the export at XML_BIG against
# XML_EVENTS.
#   ROUNDS=5 BIG_ROUNDS=3 EVTX_EVENTS=100000 EVTX_BIG=400000 XML_EVENTS=100000 XML_BIG=1600000 bash bench/run_logs_bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${ROUNDS:-5}"
big_rounds="${BIG_ROUNDS:-3}"
evtx_events="${EVTX_EVENTS:-100000}"
evtx_big="${EVTX_BIG:-400000}"
xml_events="${XML_EVENTS:-100000}"
xml_big="${XML_BIG:-1600000}"
cd "$root"
if ! command -v evtxexport >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends libevtx-utils >/dev/null
fi
cmake --preset release >/dev/null
cmake --build --preset release --target zov-invoke -j6 >/dev/null
invoke="$root/build-release/bin/zov-invoke"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/zov-logs-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
logs() { echo "$scratch/$1/Windows/System32/winevt/Logs"; }
for d in evtx evtx_big xml xml_big; do mkdir -p "$(logs $d)"; done
sample="$root/tests/fixtures/evtx/Application_no_crc32.evtx"
python3 "$root/bench/make_evtx.py" "$sample" "$(logs evtx)/System.evtx" "$evtx_events"
python3 "$root/bench/make_evtx.py" "$sample" "$(logs evtx_big)/System.evtx" "$evtx_big"
python3 "$root/bench/make_event_export.py" "$(logs xml)/System.xml" "$xml_events"
python3 "$root/bench/make_event_export.py" "$(logs xml_big)/System.xml" "$xml_big"

# The analysis of one drive as one command line for interleave.py.
cat >"$scratch/analyze" <<SCRIPT
#!/bin/sh
ZOV_SYSTEM_DRIVE="\$1" exec "$invoke" analyze_windows_logs '{"days":30}'
SCRIPT
chmod +x "$scratch/analyze"

declare -A wmin wmed pmed pmax
measure() {
  local n="$1"; shift
  while read -r label a b _ _ e f; do
    wmin[$label]=$a wmed[$label]=$b pmed[$label]=$e pmax[$label]=$f
  done < <(python3 "$root/bench/interleave.py" "$n" "$@")
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
measure "$rounds" "ours=$scratch/analyze $scratch/evtx" "evtxexport=evtxexport -f xml $(logs evtx)/System.evtx" \
  "ours_xml=$scratch/analyze $scratch/xml"
measure "$big_rounds" "ours_big=$scratch/analyze $scratch/evtx_big" \
  "evtxexport_big=evtxexport -f xml $(logs evtx_big)/System.evtx" "ours_xml_big=$scratch/analyze $scratch/xml_big"
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

printf '\n%-44s %10s %10s %12s %12s\n' "whole processes" "wall min s" "wall med s" "peak MiB med" "peak MiB max"
row() { awk -v l="$1" -v a="${wmin[$2]}" -v b="${wmed[$2]}" -v c="${pmed[$2]}" -v d="${pmax[$2]}" \
  'BEGIN { printf "%-44s %10.2f %10.2f %12.1f %12.1f\n", l, a / 1000, b / 1000, c, d }'; }
row "analysis, .evtx of $evtx_events events" ours
row "evtxexport -f xml, the same file" evtxexport
row "analysis, .evtx of $evtx_big events" ours_big
row "evtxexport -f xml, the same file" evtxexport_big
row "analysis, XML export of $xml_events events" ours_xml
row "analysis, XML export of $xml_big events" ours_xml_big
echo
awk -v a="${wmin[ours]}" -v b="${wmin[evtxexport]}" -v c="${wmed[ours]}" -v d="${wmed[evtxexport]}" \
  -v p="${pmed[ours]}" -v q="${pmed[evtxexport]}" 'BEGIN {
  r = a / b; m = p / q
  printf "time beside evtxexport: %.2fx min, %.2fx median; goal <= 1.5x -> %s\n", r, c / d, (r <= 1.5 ? "met" : "NOT MET")
  printf "peak memory beside evtxexport: %.2fx (medians); goal <= 2x -> %s\n", m, (m <= 2 ? "met" : "NOT MET") }'
awk -v a="${wmin[ours_big]}" -v b="${wmin[ours]}" -v n="$evtx_big" -v m="$evtx_events" -v p="${pmed[ours_big]}" \
  -v q="${pmed[ours]}" -v e="${wmin[evtxexport_big]}" 'BEGIN {
  printf ".evtx %.0fx the events: %.2fx the time (%.2fx evtxexport at that size), %.2fx the peak memory\n", n / m, a / b, a / e, p / q }'
awk -v a="${wmin[ours_xml_big]}" -v b="${wmin[ours_xml]}" -v n="$xml_big" -v m="$xml_events" -v p="${pmed[ours_xml_big]}" \
  -v q="${pmed[ours_xml]}" 'BEGIN {
  printf "export %.0fx the events: %.2fx the time, %.2fx the peak memory\n", n / m, a / b, p / q }'
echo "file sizes: $(du -h "$(logs evtx)/System.evtx" "$(logs evtx_big)/System.evtx" "$(logs xml)/System.xml" "$(logs xml_big)/System.xml" | awk '{ printf "%s ", $1 }')"
echo "(the .evtx holds no Kernel-Power 41 event; the export's analysis runs the look-backs of its incidents)"
