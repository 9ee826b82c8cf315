#!/usr/bin/env bash
# One zov-invoke session on standard input in a sandbox: a rule scan, polling
# get_cleaner_snapshot until it is done, a dry-run clean that leaves the tree
# byte for byte as it was and reports the scan's sums, then a real clean that
# frees exactly what it reported. The rules come from a rules.toml beside a
# copy of the executable.
#   clean_session_test.sh ZOV-INVOKE [WINE]
# With WINE the executable is a Windows one run under that Wine (the prefix
# prepared by scripts/test-windows); paths are then given as Z:\ paths.
set -euo pipefail
exe_src="$1"
wine="${2:-}"
fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/zov-clean-session.XXXXXX")"
pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

bin="$work/bin"
mkdir -p "$bin" "$work/profile" "$work/local" "$work/roaming" "$work/temp" "$work/cwd/inner"
cp "$exe_src" "$bin/"
exe="$bin/$(basename "$exe_src")"

# The tree the rules work on.
mk() { mkdir -p "$(dirname "$1")"; head -c "$2" /dev/zero >"$1"; }
mk "$work/local/Cache/a.bin" 1000
mk "$work/local/Cache/.hidden" 24
mk "$work/local/Cache/sub/b.bin" 300
mk "$work/profile/.gradle/caches/c.bin" 4096
mk "$work/profile/Downloads/old.iso" 777
mk "$work/profile/Downloads/new.txt" 5
touch -d '40 days ago' "$work/profile/Downloads/old.iso"

if [ -n "$wine" ]; then
  if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
    fail "no prepared Wine prefix; run through scripts/test-windows"
  fi
  sep='\\'
  root_text="Z:${work//\//\\\\}"
else
  sep='/'
  root_text="$work"
fi
cat >"$bin/rules.toml" <<EOF
[[rules]]
id = "cache"
name = "캐시"
category = "테스트"
path = "%LOCALAPPDATA%${sep}Cache"
action = "clear_dir"
safety = "safe"
description = "d"

[[rules]]
id = "gradle"
name = "그래들"
category = "테스트"
path = "%USERPROFILE%${sep}.gradle"
action = "remove_dir"
safety = "safe"
description = "d"

[[rules]]
id = "downloads"
name = "다운로드"
category = "테스트"
path = "${root_text}${sep}profile${sep}Downloads"
action = "prune_older_than"
safety = "review"
description = "d"

[[rules]]
id = "missing"
name = "없음"
category = "테스트"
path = "${root_text}${sep}nowhere"
action = "clear_dir"
safety = "safe"
description = "d"
EOF

# The tree's names, sizes and times (LOCALAPPDATA itself left out: start-up
# creates the program's data folder in it).
digest() { (cd "$work" && find profile local/Cache -printf '%p %s %T@\n' | sort | sha256sum); }
before="$(digest)"

mkfifo "$work/in"
if [ -n "$wine" ]; then
  win() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }
  # Wine sets the profile variables from its prefix: they are set on the
  # Windows side by cmd.exe, which then starts the copy.
  cat >"$work/run.cmd" <<EOF
@echo off
set USERPROFILE=$(win "$work/profile")
set LOCALAPPDATA=$(win "$work/local")
set APPDATA=$(win "$work/roaming")
set TEMP=$(win "$work/temp")
set TMP=$(win "$work/temp")
cd /d $(win "$work/cwd/inner")
$(win "$exe")
EOF
  (cd "$work/cwd/inner" && "$wine" cmd /c "$(win "$work/run.cmd")" <"$work/in" >"$work/out.txt" 2>"$work/err.txt") &
else
  (
    cd "$work/cwd/inner"
    export USERPROFILE="$work/profile" LOCALAPPDATA="$work/local" APPDATA="$work/roaming"
    export TEMP="$work/temp" TMP="$work/temp" HOME="$work/profile" XDG_DATA_HOME="$work/local"
    exec "$exe" <"$work/in" >"$work/out.txt" 2>"$work/err.txt"
  ) &
fi
pid=$!
exec 3>"$work/in"
sent=0
# Sends one command and waits for its answer line (bounded against a hang
# only: a loaded machine may start the program and answer slowly).
ask() {
  printf '%s\n' "$1" >&3
  sent=$((sent + 1))
  local deadline=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -f "$work/out.txt" ] && [ "$(wc -l <"$work/out.txt")" -ge "$sent" ] && break
    sleep 0.1
  done
  answer="$(sed -n "${sent}p" "$work/out.txt" | tr -d '\r')"
  [ -n "$answer" ] || fail "no answer to $1 (stderr: $(cat "$work/err.txt"))"
}
# Polls the snapshot until the job of KEY has finished; leaves it in $answer.
wait_idle() {
  local deadline=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$deadline" ]; do
    ask get_cleaner_snapshot
    if python3 -c 'import json,sys; s=json.loads(sys.argv[1][3:]); sys.exit(0 if not s[sys.argv[2]]["running"] else 1)' \
      "$answer" "$1"; then
      return 0
    fi
    sleep 0.2
  done
  fail "$1 still running: $answer"
}
check() { python3 - "$answer" "$@" || fail "snapshot check $1: $answer"; }

ask start_cleaner_scan
[ "$answer" = "OK null" ] || fail "start_cleaner_scan: $answer"
wait_idle scanJob
check scan <<'EOF'
import json, sys
s = json.loads(sys.argv[1][3:])
j = s["scanJob"]
assert j["title"] == "규칙 기반 용량 스캔" and j["completed"] == 4 and j["total"] == 4 and not j["cancelled"], j
ids = [r["id"] for r in s["rules"]]
assert ids == ["gradle", "cache", "downloads", "missing"], ids
by = {r["id"]: r for r in s["rules"]}
assert by["cache"]["reclaimableBytes"] == 1324 and by["cache"]["targetItemCount"] == 3, by["cache"]
assert by["gradle"]["reclaimableBytes"] == 4096 and by["gradle"]["targetItemCount"] == 1
assert by["downloads"]["reclaimableBytes"] == 777 and by["downloads"]["keptNote"] == "30일 이내 수정된 항목 보존"
assert by["missing"]["exists"] is False and by["missing"]["reclaimableBytes"] == 0
assert s["cleanResult"] is None
EOF

ask 'start_clean_execution {"ruleIds":["downloads","cache","gradle","nope"],"dryRun":true}'
[ "$answer" = "OK null" ] || fail "dry run start: $answer"
wait_idle cleanJob
check dry <<'EOF'
import json, sys
s = json.loads(sys.argv[1][3:])
j = s["cleanJob"]
assert j["title"] == "Dry-Run 미리보기 (3개 규칙)" and j["completed"] == 3, j
r = s["cleanResult"]
assert r["dryRun"] is True and r["totalFreedBytes"] == 1324 + 4096 + 777, r
assert r["totalDeletedItems"] == 3 + 1 + 1 and r["totalSkippedLocked"] == 0, r
assert [o["id"] for o in r["outcomes"]] == ["cache", "gradle", "downloads"], r
assert len(s["rules"]) == 4
EOF
after="$(digest)"; [ "$after" = "$before" ] || { (cd "$work" && find profile local -printf "%p %s %T@\n" | sort) >&2; fail "the dry run changed the tree"; }

ask 'start_clean_execution {"ruleIds":["cache","gradle","downloads"],"dryRun":false}'
[ "$answer" = "OK null" ] || fail "clean start: $answer"
wait_idle cleanJob
check real <<'EOF'
import json, sys
s = json.loads(sys.argv[1][3:])
r = s["cleanResult"]
assert r["dryRun"] is False and r["totalFreedBytes"] == 1324 + 4096 + 777, r
# cache: a.bin, .hidden, sub/b.bin, sub; gradle: c.bin, caches, .gradle; downloads: old.iso
assert r["totalDeletedItems"] == 4 + 3 + 1 and r["totalSkippedLocked"] == 0, r
assert all(o["errors"] == [] for o in r["outcomes"]), r
EOF
[ -d "$work/local/Cache" ] || fail "clear_dir removed its folder"
[ -z "$(ls -A "$work/local/Cache")" ] || fail "the cache folder is not empty"
[ ! -e "$work/profile/.gradle" ] || fail "remove_dir left .gradle"
[ ! -e "$work/profile/Downloads/old.iso" ] || fail "the old download is still there"
[ -f "$work/profile/Downloads/new.txt" ] || fail "the new download was deleted"
exec 3>&-
wait "$pid" || true
pid=""
echo "clean session: all checks passed"
