# shellcheck shell=bash
# Checks of what the user saw and the adapter received, for scripts that
# run a scenario through the rig (sourced after rig_harness.sh):
#   expect_box <caption> <text> <icon> [answer] [buttons]
#                               a message box as the user sees it, answered
#   expect_no_box               no message box appears for a while
#   expect_commands <regex>     the commands the adapter received, folded
#                               (see quillon-rig-check commands)
#   expect_signed_update        the adapter's record is exactly one update
#                               with the built-in image, and so is its flash
#   expect_updated_flash        its flash holds the built-in image
#   expect_normal_mode_request  the adapter was asked to restart exactly so
#   diagnostic_lines            what the program wrote for diagnosis
# The record is the one stop_adapter had saved.

BOXES=0
# Every caption a message box of the program has.
readonly BOX_CAPTIONS=(ERROR INFO OK WARNING UPDATE)
# expect_box <caption> <text> <icon: error|warning|information|question|none>
#            [answer: ok|yes|no] [buttons]
expect_box() {
  local caption=$1 text=$2 icon=$3 answer=${4:-ok} buttons=${5:-OK} shown
  if ! shown=$(ui message-box "$caption" "$GENEROUS_WAIT"); then
    describe_boxes >&2
    wait_failed "a message box \"$caption\"" "$GENEROUS_WAIT"
  fi
  BOXES=$((BOXES + 1))
  screenshot "$caption" "$SCENARIO-$BOXES-$caption"
  expect_equal "text of \"$caption\"" "$text" "$(sed -n 's/^text: //p' <<<"$shown")"
  expect_equal "buttons of \"$caption\"" "$buttons" "$(sed -n 's/^buttons: //p' <<<"$shown")"
  expect_equal "icon of \"$caption\"" "$icon" "$(sed -n 's/^icon: //p' <<<"$shown")"
  ui answer "$caption" "$answer"
  wait_gone "$caption"
}

# The message boxes on the screen, one line each, as the user sees them.
describe_boxes() {
  local caption shown any=
  for caption in "${BOX_CAPTIONS[@]}"; do
    shown=$(ui message-box "$caption" 0 2>/dev/null) || continue
    echo "shown instead: \"$caption\": $(sed -n 's/^text: //p' <<<"$shown")"
    any=1
  done
  [[ -n $any ]] || echo "no message box is shown"
}

# The command has ended without another message box: none appears for
# NO_BOX_SECONDS. Each caption is watched for the whole interval by a
# uidriver of its own; one that could not watch fails the check.
readonly NO_BOX_SECONDS=2
expect_no_box() {
  local caption i status watchers=()
  for caption in "${BOX_CAPTIONS[@]}"; do
    # Its status is uidriver's, without the ERR trap's line.
    { ui wait-window "$caption" "$NO_BOX_SECONDS" || exit; } >/dev/null 2>"$ARTEFACTS/no-box-$caption.err" &
    watchers+=($!)
  done
  for i in "${!BOX_CAPTIONS[@]}"; do
    caption=${BOX_CAPTIONS[i]} status=0
    wait "${watchers[i]}" || status=$?
    ((status != 0)) || fail "an unexpected message box \"$caption\" appeared"
    grep -q "^uidriver: no window \"$caption\" appeared" "$ARTEFACTS/no-box-$caption.err" ||
      fail "\"$caption\" could not be watched for (uidriver ended with status $status): $(<"$ARTEFACTS/no-box-$caption.err")"
  done
}

# The commands the adapter received match the extended regular expression.
expect_commands() {
  local received
  received=$("$WINE" "$RIG_CHECK_EXE" commands "$SAVE_FOR_WINDOWS")
  [[ $received =~ $1 ]] || fail "the adapter received [$received], expected /$1/"
}

expect_signed_update() {
  "$WINE" "$RIG_CHECK_EXE" signed-update "$SAVE_FOR_WINDOWS" || fail "the adapter's record or flash is not that of the update"
}

# Whatever came before, the adapter's flash holds the built-in image with
# its kept bytes.
expect_updated_flash() {
  "$WINE" "$RIG_CHECK_EXE" flash "$SAVE_FOR_WINDOWS" || fail "the adapter's flash is not the built-in image with its kept bytes"
}

# The normal-mode request as the adapter received it: string 0x22, with the
# buffer lengths 16, 64 and 200.
expect_normal_mode_request() {
  expect_equal "the adapter's string requests" $'22 10\n22 40\n22 C8' "$(head -n 3 "$SAVE/string-requests.txt")"
}

# The lines the program wrote for diagnosis with OutputDebugStringA, as Wine
# prints them for a program started with WINEDEBUG=+debugstr.
diagnostic_lines() {
  sed -n 's/^.*:debugstr:OutputDebugStringA "Quillon: \(.*\)\\n"$/\1/p' "$ARTEFACTS/program.log"
}
