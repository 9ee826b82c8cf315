# A program fed one request line at a time on descriptor 4, writing one answer
# line per request to $session_out (its errors to $session_err). Sourced by the
# command-line tests; they define fail().

session_asked=0

# Sends a request, waits for its answer (bounded against a hang only: a loaded
# machine may answer slowly) and leaves it in $answer, without a CR.
session_ask() {
  printf '%s\n' "$1" >&4
  session_asked=$((session_asked + 1))
  local deadline=$((SECONDS + 120))
  until [ "$(tr -cd '\n' <"$session_out" | wc -c)" -ge "$session_asked" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no answer to $1: $(cat "$session_err")"
    sleep 0.05
  done
  answer="$(sed -n "${session_asked}p" "$session_out" | tr -d '\r')"
}

# Asks for the RAM test's status until it no longer runs; every answer is
# appended to memtest_statuses, the last one is left in $answer.
session_poll_memtest() {
  local deadline=$((SECONDS + 180))
  while :; do
    sleep 0.25
    session_ask get_memory_test_status
    memtest_statuses+=("$answer")
    case "$answer" in 'OK {"state":"running",'*) ;; *) return 0 ;; esac
    [ "$SECONDS" -lt "$deadline" ] || fail "memory test still running: $answer"
  done
}
