#!/usr/bin/env bash
# The diagnostics page in the real window over a made-up drive C: (System and
# Application logs with Kernel-Power 41 incidents, written relative to now;
# two synthetic kernel minidumps) and this machine's sensors: the verdict and
# its incidents, a black box session cut off by SIGKILL before the start, a
# recording started from the page whose counter rises through the status
# poll and that is stopped again, a session's last seconds, the summary, the
# timeline, a dump analysed and, when the loopback port 11434 is free, the
# local AI diagnosis against a stand-in Ollama. Screenshots go to the output
# folder.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bash diagnostics_window.sh <zov-avoduz> [output folder]
set -euo pipefail
bin="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${2:-$root/docs/screenshots}"
fixtures="$root/ui/e2e/fixtures"
bindir="$(dirname "$bin")"
win_name=diagnostics_window
# shellcheck source=window.sh
source "$(dirname "${BASH_SOURCE[0]}")/window.sh"
win_begin

# The drive C: the page's analysis reads.
export ZOV_SYSTEM_DRIVE="$sandbox/drive"
logs="$ZOV_SYSTEM_DRIVE/Windows/System32/winevt/Logs"
mkdir -p "$logs" "$ZOV_SYSTEM_DRIVE/Windows/Minidump"
node "$fixtures/make-event-logs.mjs" "$logs" "$(date -u +%Y-%m-%dT%H:%M:%SZ)"
seeds="$bindir/minidump_seeds"
[ -x "$seeds" ] || win_fail "no $seeds (build the tests first)"
"$seeds" "$sandbox"
now="$(date +%m%d%y)"
cp "$sandbox/seed0.dmp" "$ZOV_SYSTEM_DRIVE/Windows/Minidump/${now}-9843-01.dmp"
cp "$sandbox/seed2.dmp" "$ZOV_SYSTEM_DRIVE/Windows/Minidump/${now}-7421-02.dmp"
touch -d '-2 hours' "$ZOV_SYSTEM_DRIVE/Windows/Minidump/${now}-7421-02.dmp"
dump="${now}-9843-01.dmp"

# A recording cut off the way a crash cuts it: no end marker.
invoke="$bindir/zov-invoke"
[ -x "$invoke" ] || win_fail "no $invoke"
"$invoke" > "$sandbox/crash.out" < <(printf 'start_blackbox_recording\nsleep 60000\n') &
crash_pid=$!
# Cut off once the session holds a few samples (however slowly a loaded
# machine starts the recorder; bounded against a hang).
recorded() {
  local f
  f="$(find "$sandbox" -path '*blackbox*' -name '*.jsonl' -print -quit)"
  [ -n "$f" ] && [ "$(grep -cv '^#' "$f")" -ge 3 ]
}
wait_for 60 recorded || win_fail "the cut-off recording wrote no samples"
kill -9 "$crash_pid"
wait "$crash_pid" 2>/dev/null || true

# A stand-in Ollama on the default loopback port, when that port is free.
ai=0
FAKE_OLLAMA_PORT=11434 node "$fixtures/fake-ollama.mjs" qwen2.5:3b llama3.2:1b > "$sandbox/ollama.port" 2>/dev/null &
ollama_pid=$!
sandbox_on_exit "kill $ollama_pid 2>/dev/null"
ollama_up() { [ -s "$sandbox/ollama.port" ]; }
if wait_for 30 ollama_up; then ai=1; else echo "$win_name: port 11434 is taken; the AI diagnosis is left out"; fi

win_start "$bin"
# The page's own header scrolls under the window's header: back to the top
# (the range buttons in the upper third) before a tab is clicked.
to_top() { win_scroll_into 5 35 --data days=7 >/dev/null; }

# --- the black box tab: the verdict, the cut-off session, a recording ---
win_goto diagnostics blackbox
win_wait_text '무로그 돌연사\(Kernel-Power 41\) XML 정밀 판별' 60
win_wait_text '하드웨어 돌연사\(무덤프 전원 차단\) 2회 감지' 60
win_wait_text '숨겨진 BSOD \(0x9F\)'
win_wait_text 'BSOD 자동 재부팅: 켜짐 \(AutoReboot=1\)'
win_wait_text '비정상 종료 직전 블랙박스 기록 발견 \('
win_wait_text '돌연사 의심'
win_shot "$out/diagnostics_blackbox.png"

win_click '블랙박스 1초 기록 시작'
win_wait_text '기록 중지 \(00:0\d · \d+줄\)' 60
# The counter rises through the 1.5 s status poll alone.
win_wait_text '기록 중지 \(00:0[4-9] · ([4-9]|\d\d)줄\)' 60
win_click '직전 60초 원인 분석 보기'
win_wait_text '블랙박스 세션 상세: bb_\d+_\d+ \(직전 \d+초 · 최신순\)'
win_reveal '닫기'
win_shot "$out/diagnostics_blackbox_recording.png"
win_click '기록 중지'
win_wait_text '블랙박스 1초 기록 시작' 60
win_wait_text '정상 종료'
echo "$win_name: black box ok ($(win_match '(저장된 블랙박스 세션 \(\d+개)'))"

# --- the summary ---
to_top
win_goto diagnostics summary
win_wait_text '자동 진단 및 해결방안 가이드'
win_wait_text '일별 장애 발생 추이'
win_wait_text '문제 프로세스 TOP 목록'
win_shot "$out/diagnostics_summary.png"

# --- the timeline: paging and a chip ---
to_top
win_goto diagnostics timeline
win_wait_text '\d+개 더 보기 \(남은 \d+건\)'
win_click_data filter=app_crash
win_wait_text '앱 강제 종료\(충돌\): chrome\.exe — 오류 모듈: KERNELBASE\.dll'
win_click '앱 강제 종료(충돌): chrome.exe'
win_wait_text 'Provider: Application Error \| EventID: 1000 \| Exception: 0xe0000008'
win_shot "$out/diagnostics_timeline.png"

# --- a dump and the local AI ---
to_top
win_goto diagnostics dumps_ai
win_click_data "dump=$dump"
win_wait_text '예외 원인: EXCEPTION_ACCESS_VIOLATION'
if [ "$ai" = 1 ]; then
  win_wait_text '로컬 AI 심층 분석' 60
  win_click '로컬 AI 심층 분석'
  win_wait_text '\d+\.\d초 소요' 120
  win_wait_text '핵심 원인: 최근 Kernel-Power 41'
  win_wait_text '로컬 AI 분석 완료 \(\d+\.\d초\)'
  # The toast goes by itself 4.5 s later; the shot is of the result.
  win_wait_gone '로컬 AI 분석 완료' 60
fi
win_shot "$out/diagnostics_dumps_ai.png"

win_stop
echo "$win_name: passed"
