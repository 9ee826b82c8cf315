#!/usr/bin/env bash
# The hardware page in the real window: the process table lists this
# machine's processes (the program's own among them, every row a live PID of
# that name) and refreshes itself; a RAM test of 256 MB runs to its end with
# its progress shown. Screenshots go to the output folder.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bash hardware_window.sh <zov-avoduz> [output folder]
set -euo pipefail
bin="$1"
out="${2:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/docs/screenshots}"
win_name=hardware_window
# shellcheck source=window.sh
source "$(dirname "${BASH_SOURCE[0]}")/window.sh"
win_begin
win_start "$bin"

# --- processes ---
win_goto hardware processes
win_wait_text '실시간 리소스 점유 TOP 25 프로세스'
win_wait_text '\n\S[^\n]*\t\d+\t[0-9.]+%' 60
# The rows as the page shows them: "name<TAB>pid<TAB>cpu%".
rows() { win_text | grep -P '^[^\t]+\t\d+\t[0-9.]+%' | cut -f1,2; }
win_wait_text "\\n(zov-avoduz)\\t${win_pid}\\t" 60
# Every row names a process of this machine: a PID still alive runs a
# command of that name (short-lived compilers may be gone by now; those rows
# are not counted).
alive=0 matched=0 others=""
while IFS=$'\t' read -r name pid; do
  comm="$(cat "/proc/$pid/comm" 2>/dev/null)" || continue
  cmdline="$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null || true)"
  alive=$((alive + 1))
  first="${name%% *}"
  if [[ "$comm" == "${first:0:15}"* ]] || [[ "$cmdline" == *"$first"* ]]; then matched=$((matched + 1))
  else others="$others [$name $pid: $comm]"
  fi
done < <(rows)
[ "$alive" -ge 5 ] || win_fail "only $alive process rows are live processes"
[ $(( alive - matched )) -le 1 ] || win_fail "rows that are not the process of that PID:$others"
# The table refreshes itself every 3 s: its figures (the program's own
# memory among them) are read anew.
table() { win_text | sed -n '/^프로세스\tPID/,/^시작 프로그램/p'; }
before="$(table | md5sum)"
changed() { [ "$(table | md5sum)" != "$before" ]; }
wait_for 60 changed || win_fail "the process table did not refresh within 60 s"
win_shot "$out/hardware_processes.png"
echo "$win_name: processes ok ($matched of $alive live rows match /proc, own PID $win_pid listed)"

# --- a RAM test of 256 MB ---
win_goto hardware memtest
win_wait_text '멀티스레드 RAM 패턴'
win_click '빠른 점검 (2 Pass)'
# The size slider: from its lowest step (64 MB) three 64 MB steps up.
win_click '테스트 할당 용량'
win_key Home Right Right Right
win_wait_text '테스트 할당 용량\n256 MB' 60
win_click '메모리 테스트 시작'
win_wait_text '진행률 \d+\.\d% · Pass \d/2' 60
# Progress between the start and the end is shown while it runs.
midway() {
  local p
  p="$(win_match '진행률 (\d+\.\d)%')" || return 1
  awk -v p="$p" 'BEGIN { exit !(p > 0 && p < 100) }'
}
wait_for 60 midway || win_fail "no progress between 0 and 100 % was shown"
seen="$(win_match '진행률 (\d+\.\d)%')"
win_shot "$out/hardware_memtest_running.png"
win_wait_text '테스트 통과 — 오류 0건 \(총 [0-9.]+ [GMK]?B 검증 · 256 MB · 2 패스' 300
win_wait_text '진행률 100\.0% · Pass 2/2'
win_wait_text '오류: 0건'
win_shot "$out/hardware_memtest_done.png"
echo "$win_name: RAM test ok (256 MB, 2 passes, progress $seen % seen, $(win_match '(테스트 통과[^\n]*)'))"

win_stop
echo "$win_name: 2 passed, 0 failed"
