#!/usr/bin/env bash
# The updater through the real bridge and application state (zov-invoke),
# against the loopback update server of tests/smoke/update_server.py: a check
# finds 9.9.9, the download is verified and the harmless installer runs; a
# manifest whose digest is wrong and an installer the check never offered are
# refused, and nothing else runs.
#   update_smoke.sh <zov-invoke>
set -euo pipefail
invoke="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=sandbox.sh
source "$here/sandbox.sh"
sandbox_begin
work="$sandbox"
fail() { echo "update smoke: FAILED: $*"; exit 1; }

python3 "$here/update_server.py" --dir "$work/server" >"$work/server.out" 2>"$work/server.err" &
server=$!
sandbox_on_exit "kill $server 2>/dev/null; wait $server 2>/dev/null"
for _ in $(seq 600); do [ -s "$work/server/server.json" ] && break; sleep 0.1; done
[ -s "$work/server/server.json" ] || fail "the update server did not start"
base="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["base"])' "$work/server/server.json")"
marker="$work/server/installer-ran.txt"
sha="$(python3 -c 'import json,sys,urllib.request; print(json.load(urllib.request.urlopen(sys.argv[1]))["sha256"])' "$base/latest.json")"

# Offers live in one process: each run checks before it downloads.
out="$("$invoke" <<LINES
download_and_install_update {"downloadUrl":"$base/setup.exe","expectedSha256":"$sha","version":"9.9.9"}
check_for_updates {"serverUrl":" $base/bad-hash.json "}
download_and_install_update {"downloadUrl":"$base/setup.exe","expectedSha256":"$(printf '0%.0s' $(seq 64))","version":"9.9.9"}
get_update_status
LINES
)" || true
echo "$out"
line() { sed -n "${1}p" <<<"$out"; }
[[ "$(line 1)" == "ERR 업데이트 확인에서 받은 설치 파일 정보와 일치하지 않아"* ]] || fail "an unchecked installer was not refused"
[[ "$(line 2)" == 'OK {"currentVersion":"1.3.1","latestVersion":"9.9.9","updateAvailable":true,'* ]] || fail "the check of bad-hash.json"
[[ "$(line 2)" == *"\"checkedUrl\":\"$base/bad-hash.json\"}" ]] || fail "checkedUrl is not the trimmed URL"
[ "$(line 3)" = "ERR 다운로드된 설치 파일의 무결성(SHA-256) 검증에 실패했습니다." ] || fail "a wrong digest was not refused"
[[ "$(line 4)" == 'OK {"state":"error","version":"9.9.9",'* ]] || fail "the status after the refused digest"
installer="$LOCALAPPDATA/ZOV_AVODUZ/updates/ZOV_AVODUZ_9.9.9_setup.exe"
[ ! -e "$installer" ] || fail "the refused download was kept"
sleep 1
[ ! -e "$marker" ] || fail "an installer ran without a verified download"

out="$("$invoke" <<LINES
check_for_updates {"serverUrl":"$base/latest.json"}
download_and_install_update {"downloadUrl":"$base/slow-setup.exe","expectedSha256":"$sha","version":"9.9.9"}
download_and_install_update {"downloadUrl":"$base/setup.exe","expectedSha256":"$sha","version":"9.9.9"}
get_update_status
LINES
)" || true
echo "$out"
[[ "$(line 1)" == 'OK {"currentVersion":"1.3.1","latestVersion":"9.9.9","updateAvailable":true,'* ]] || fail "the check of latest.json"
[[ "$(line 2)" == "ERR 업데이트 확인에서 받은"* ]] || fail "another file with the offered digest was not refused"
[ "$(line 3)" = "OK \"$installer\"" ] || fail "the verified download did not answer its path"
[[ "$(line 4)" == 'OK {"state":"launching","version":"9.9.9",'*'"progressPercent":100.0,"message":"무결성 확인 완료 — 설치 프로그램을 시작합니다."}' ]] ||
  fail "the status after the start"
for _ in $(seq 600); do [ -s "$marker" ] && break; sleep 0.1; done
[ "$(cat "$marker" 2>/dev/null)" = "installer ran args=0" ] || fail "the installer did not run once without arguments"
echo "update smoke: ok (check, refusals, verified download, installer started)"
