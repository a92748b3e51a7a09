# shellcheck shell=bash
# Helpers for scripts that drive the Windows program inside a Wine session
# (wine_session.sh). Source it; it expects
#   WINE_SESSION  the session's directory
#   UIDRIVER_EXE  uidriver.exe (its commands: see ui_driver.cpp)
#   ARTEFACTS     where screenshots and logs go
# and gives, beside the waiting helpers of waiting.sh:
#   app_start <exe> [args]      start the program under test (PROGRAM_WINE
#                               runs it); APP_PID is its process
#   app_wait_exit [seconds]     wait for it to end; its exit code is then in
#                               APP_EXIT_CODE (fails the test if it runs on)
#   ui <command> [args]         run uidriver.exe
#   wine_helper <exe> [args]    run a helper program (Wine's errors shown
#                               when it fails)
#   wait_window <caption> [seconds] [what]
#                               wait for a window; fails the test, saying what
#                               it waited for, when none appears
#   wait_gone <caption> [seconds]
#                               wait until no window has the caption
#   expect_button <0|1> [s]     wait for the "Update Firmware" button's state
#   screenshot <caption> <name> save the window as $ARTEFACTS/<name>.png
#   screenshot_screen <name>    save the whole screen
#   fail <message>              end the test as failed
#   expect_equal <what> <expected> <actual>
# Waits default to GENEROUS_WAIT seconds. Whatever app_start started is
# stopped by its process id when the script ends.

# shellcheck source=/dev/null
source "${WINE_SESSION:?no Wine session}/session.env"
if [[ -n ${WINE_UNAVAILABLE-} ]]; then
  echo "skipped: $WINE_UNAVAILABLE"
  exit 77
fi
# The 32-bit programs come from the windows-x86 tree, built on its own.
if [[ -n ${QUILLON_EXE-} && ! -f $QUILLON_EXE ]]; then
  echo "FAILED: there is no $QUILLON_EXE (build its preset first)" >&2
  exit 1
fi
source "$(dirname "${BASH_SOURCE[0]}")/waiting.sh"

readonly MAIN="Tessaline Update App"
readonly UPDATE_BUTTON=1001
mkdir -p "${ARTEFACTS:?}"

APP_PID=
app_stop() {
  if [[ -n $APP_PID ]] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
}
trap app_stop EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

app_start() {
  "$PROGRAM_WINE" "$@" </dev/null >>"$ARTEFACTS/program.log" 2>&1 &
  APP_PID=$!
  note_party program "$APP_PID" "$ARTEFACTS/program.log"
}

APP_EXIT_CODE=
# shellcheck disable=SC2034 # for the scripts that source this
app_wait_exit() {
  await_exit "the program to end" "$APP_PID" "${1:-$GENEROUS_WAIT}"
  APP_EXIT_CODE=0
  wait "$APP_PID" || APP_EXIT_CODE=$?
  APP_PID=
}

ui() {
  wine_helper "$UIDRIVER_EXE" "$@"
}

# wine_helper <exe> [args]: a helper program of the tests under Wine. What
# it writes to standard error passes through; Wine's own errors for its
# process, which the session's WINEDEBUG hides, are shown when it fails
# and kept in $ARTEFACTS/wine-errors.log: a process that Wine could not
# start ends with status 1 before the program has said anything.
wine_helper() {
  local errors status=0
  errors=$(mktemp "$ARTEFACTS/wine-errors.XXXXXX")
  WINEDEBUG=err+all "$WINE" "$@" 2>"$errors" || status=$?
  grep -Ev "$WINE_MESSAGE" "$errors" >&2 || true
  if ((status != 0)) && grep -qE "$WINE_MESSAGE" "$errors"; then
    {
      echo "Wine, for $(basename "$1") ${*:2} (status $status):"
      grep -E "$WINE_MESSAGE" "$errors" | sed 's/^/  | /'
    } | tee -a "$ARTEFACTS/wine-errors.log" >&2
  fi
  rm -f "$errors"
  return "$status"
}
# A line of Wine's debug channels: class:channel:function message.
readonly WINE_MESSAGE='^([0-9a-f]+:)*(err|warn|fixme|trace):[a-z0-9_]*:'

# ui_wait <what> <seconds> <uidriver command...>: a wait of uidriver's that
# fails the test, saying what it waited for; uidriver says why when the wait
# ran out, any other status is its own end. The failure gives the time
# uidriver took: one that ended at once did not wait.
ui_wait() {
  local what=$1 seconds=$2 status=0 start=$SECONDS
  shift 2
  ui "$@" "$seconds" >/dev/null || status=$?
  ((status == 0)) || wait_failed "$what (uidriver ended with status $status)" "$((SECONDS - start))"
}

wait_window() {
  local seconds=${2:-$GENEROUS_WAIT}
  ui_wait "${3:-the window \"$1\"}" "$seconds" wait-window "$1"
}

wait_gone() {
  ui_wait "the window \"$1\" to close" "${2:-$GENEROUS_WAIT}" wait-gone "$1"
}

expect_button() {
  ui_wait "the Update Firmware button to become $([[ $1 == 1 ]] && echo enabled || echo disabled)" \
    "${2:-$GENEROUS_WAIT}" wait-enabled "$MAIN" "$UPDATE_BUTTON" "$1"
}

screenshot() {
  local x y w h
  read -r x y w h < <(ui rect "$1")
  import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$ARTEFACTS/$2.png"
}

screenshot_screen() {
  import -display "$DISPLAY" -window root "$ARTEFACTS/$1.png"
}

expect_equal() {
  [[ $2 == "$3" ]] || fail "$1: expected [$2], got [$3]"
}
