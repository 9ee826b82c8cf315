#!/usr/bin/env bash
# zov-invoke analyze_dump_file on a minidump the seed writer made: the
# answer carries the threads, modules, exception and system information.
set -euo pipefail
seeds="$1"
invoke="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LOCALAPPDATA="$work/local" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$LOCALAPPDATA" "$XDG_CONFIG_HOME" "$HOME" "$work/dumps"
"$seeds" "$work/dumps"
out="$("$invoke" analyze_dump_file "{\"path\":\"$work/dumps/seed0.dmp\"}")"
expected="OK {\"fileName\":\"seed0.dmp\",\"path\":\"$work/dumps/seed0.dmp\",\"sizeBytes\":$(stat -c %s "$work/dumps/seed0.dmp"),\"dumpKind\":\"사용자 모드 미니덤프 (MDMP 정밀 분석)\",\"osInfo\":\"Windows 11 (NT 10.0.22631)\",\"cpuInfo\":\"x64 (AMD64), 논리 프로세서 8개\",\"crashReason\":\"EXCEPTION_ACCESS_VIOLATION (0xC0000005): 주소 0x0000000000000010 쓰기\",\"crashAddress\":\"0x00007FF612345678\",\"threadCount\":2,\"modules\":[\"one.exe\",\"two.dll\"],\"note\":null}"
if [ "$out" != "$expected" ]; then
  echo "FAIL: unexpected answer"; echo " got: $out"; echo "want: $expected"; exit 1
fi
out="$("$invoke" analyze_dump_file "{\"path\":\"$work/none.dmp\"}" || true)"
[ "$out" = "ERR 덤프 파일을 찾을 수 없습니다: $work/none.dmp" ] || { echo "FAIL: $out"; exit 1; }
echo "invoke analyze_dump_file: ok"
