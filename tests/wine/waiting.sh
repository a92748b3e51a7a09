# shellcheck shell=bash
# Waiting on the other side of a test: a condition that becomes true when
# the other side is ready, tried until it holds or a generous bound has
# passed; a failed wait says what it waited for, and what each process the
# test started is doing and has written to its log. Source it; it gives:
#   note_party <name> <pid> <log>   a process to report on when a wait fails
#   await <what> <seconds> <condition...>
#                                   run the condition every 0.1 s until it
#                                   succeeds; fail the test after <seconds>
#   await_from <pid> <what> <seconds> <condition...>
#                                   the same for a condition that process
#                                   brings about: fails at once if it ends
#   await_exit <what> <pid> <seconds>
#                                   wait for a child process to end
#   wait_failed <what> <seconds>    end the test: nothing came within <seconds>
#   running <pid> / ended <pid>     whether the process has ended
#   show_log <who> <log>            the end of a log, on standard error

# Long enough for a start under Wine on a machine busy with other work; a
# wait ends as soon as its condition holds.
[[ -v GENEROUS_WAIT ]] || readonly GENEROUS_WAIT=60

declare -A PARTY_PID=() PARTY_LOG=()

note_party() {
  PARTY_PID[$1]=$2
  PARTY_LOG[$1]=$3
}

running() {
  kill -0 "$1" 2>/dev/null
}

ended() {
  ! running "$1"
}

# show_log <who> <log>: the end of the log, on standard error.
show_log() {
  echo "  $1; the end of its log $2:" >&2
  if [[ -s $2 ]]; then
    tail -n 20 "$2" | sed 's/^/    | /' >&2
  else
    echo "    (empty)" >&2
  fi
}

report_parties() {
  local name state
  for name in "${!PARTY_PID[@]}"; do
    if running "${PARTY_PID[$name]}"; then state=running; else state=ended; fi
    show_log "$name (process ${PARTY_PID[$name]}, $state)" "${PARTY_LOG[$name]}"
  done
}

wait_failed() {
  echo "FAILED: waited $2 s for $1" >&2
  report_parties
  exit 1
}

await() {
  local what=$1 seconds=$2
  local deadline=$((SECONDS + seconds))
  shift 2
  until "$@"; do
    ((SECONDS < deadline)) || wait_failed "$what" "$seconds"
    sleep 0.1
  done
}

await_from() {
  local pid=$1 what=$2 seconds=$3
  shift 3
  await "$what" "$seconds" holds_while_running "$pid" "$what" "$@"
}

holds_while_running() {
  local pid=$1 what=$2
  shift 2
  "$@" && return 0
  # Asked again: it may have come true just before the process ended.
  if ended "$pid" && ! "$@"; then
    echo "FAILED: process $pid ended while the test waited for $what" >&2
    report_parties
    exit 1
  fi
  return 1
}

await_exit() {
  await "$1" "$3" ended "$2"
}
