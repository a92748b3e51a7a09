# shellcheck shell=bash
# Quillon.exe end to end through Wine's own HID stack: hid.dll, setupapi.dll
# and hidclass.sys of Wine, unmodified, against the simulated adapter on the
# virtual HID bus. The multi-step scenarios only the stack can show, each a
# function scenario_<steps> that a row of tests/wine/rig_scenarios.tsv
# names (run by tests/wine/run_scenario.sh with RIG=stack).

# The press is posted <ms> after the adapter, asked <request> (one that
# puts a report in its endpoint and answers "sending <that moment>" at
# once), put the report in. PRESSED_US: how long after that it was posted.
PRESSED_US=
press_after() {
  expect_button 1
  screenshot "$MAIN" "$SCENARIO-main-window"
  local answer
  answer=$(ui click-after "$MAIN" "$UPDATE_BUTTON" "$1" "$2") ||
    fail "the press after \"$2\" could not be made"
  expect_equal "the adapter's answer to \"$2\"" sending "${answer%% *}"
  PRESSED_US=${answer#* }
}

# The pace on the bus of an adapter that sends a report <ms> milliseconds
# before the press: a full-speed device whose interrupt IN endpoint the host
# polls every 10 ms, as the adapter's is, or every <ms> + 2 where that is
# longer, so that the report is still in the endpoint as the press comes.
# The report is sent just after a poll and waits there for the next.
paced_for() {
  local poll=$(($1 + 2))
  ((poll > 10)) || poll=10
  echo "--usb-poll-ms $poll"
}

# The caption of the first message box to appear of those given.
first_box() {
  local deadline=$((SECONDS + GENEROUS_WAIT)) caption
  while ((SECONDS < deadline)); do
    for caption in "$@"; do
      if ui wait-window "$caption" 0 >/dev/null 2>&1; then
        echo "$caption"
        return
      fi
    done
    sleep 0.1
  done
  describe_boxes >&2
  wait_failed "a message box (${*})" "$GENEROUS_WAIT"
}

# How long the tool lets a handle's input settle before a query.
readonly SETTLE_US=20000
# Runs of a stale-report scenario until one makes its condition: each takes
# a few seconds, more on a loaded machine; no run starts after the seconds
# given (the test's time limit leaves room for one more and the rest).
readonly STALE_ATTEMPTS=10 STALE_SECONDS=60
# The exit status of a test that could not make its condition
# (SKIP_RETURN_CODE).
readonly SKIPPED=77

# Microseconds as milliseconds with one decimal.
in_ms() {
  awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'
}

# with_stale_report <ms> <request> <set-up command...>
# Runs the set-up, then presses <ms> after the adapter put in its endpoint
# the report asked for by <request>, until a run in which the stack brought
# that report into the program's queue after the press and within the
# settling time: the query began after the press, so the tool had that
# report before it could ask, and must not take it for the answer. Such a
# run ends in the "OK" box (left for the caller to check). A stale report
# read as the answer fails the test, unless the stack brought it later than
# the settling time after the press: the tool had nothing to go by then.
# Runs in which the report came that late, or was there before the press,
# are made again, STALE_ATTEMPTS in all or for STALE_SECONDS; when none made
# the condition, the test ends as skipped, with each run's times.
with_stale_report() {
  local ms=$1 request=$2 attempt box transit arrival runs='' deadline=$((SECONDS + STALE_SECONDS))
  shift 2
  for ((attempt = 1; attempt <= STALE_ATTEMPTS && SECONDS < deadline; ++attempt)); do
    "$@"
    press_after "$ms" "$request"
    box=$(first_box OK ERROR)
    transit=$(sim_control last-transit) || fail "the simulated adapter did not answer"
    arrival=$((transit - PRESSED_US))
    if ((arrival <= SETTLE_US)); then
      [[ $box == OK ]] ||
        fail "a report the stack brought into the program's queue $(in_ms "$arrival") ms after the press was read as the answer: $(describe_boxes)"
      ((arrival <= 0)) || return 0
    fi
    runs+=" $(in_ms "$arrival")"
    echo "run $attempt: the stack brought the report into the program's queue $(in_ms "$arrival") ms after the press ($(in_ms "$transit") ms after the adapter put it in its endpoint, the press $(in_ms "$PRESSED_US") ms after that)" >&2
    app_stop
    sim_stop
  done
  echo "SKIPPED: in none of $((attempt - 1)) runs did the stack bring the report into the program's queue after the press and within $(in_ms "$SETTLE_US") ms; it came, in ms after the press:$runs"
  exit "$SKIPPED"
}

# The first update's second checksum answer is kept back past the wait
# limit, and its reset fails, so the adapter stays for a second press.
# first_update_answers_late [more adapter options]
first_update_answers_late() {
  start_rig "$QUILLON_EXE" --restart-ms 60000 --hold-answer 3 --fail-write 593 "$@"
  press_update
  expect_box ERROR "Error code:0x80000016." error
  expect_box WARNING "Update Success, but reset the update device fail!\\nPlease press 'reset' key." warning
}

second_update_succeeds() {
  expect_box OK "Update Success!" none
  close_program
  stop_adapter
  expect_commands "^${TWO_UPDATES//\*/\\*}\$"
}

readonly TWO_UPDATES="query-device begin-programming write*588 query-checksum*2 query-device begin-programming write*588 query-checksum*2 reset"

# The command's query travels through the published handle while the
# scanner's next handle is open: the answer reaches both handles' queues,
# and the command reads it from its own.
scenario_two_handles() {
  start_rig "$QUILLON_EXE" --restart-ms 60000
  expect_button 1
  hold_scanner
  press_update
  expect_box OK "Update Success!" none
  close_program
  stop_adapter
  expect_signed_update
}

# A report the adapter sends unasked just before the press sits in the
# published handle's queue: the query must not take it for its answer.
scenario_unasked_report() {
  start_rig "$QUILLON_EXE" --restart-ms 60000
  expect_button 1
  hold_scanner
  adapter_says send-unasked sent
  press_update
  expect_box OK "Update Success!" none
  close_program
  stop_adapter
  expect_signed_update
}

# unasked_report_soon <ms>: a report the adapter sends unasked <ms> before
# the press, still in its endpoint or on its way through the stack as the
# command starts.
scenario_unasked_report_soon() {
  local ms=$1
  # shellcheck disable=SC2046 # the options are words
  with_stale_report "$ms" send-unasked-soon \
    start_rig "$QUILLON_EXE" --restart-ms 60000 $(paced_for "$ms")
  expect_box OK "Update Success!" none
  close_program
  stop_adapter
  expect_signed_update
}

# The second checksum answer comes after the wait limit, once the first
# update has ended (its reset failed, so the adapter stays): it sits in the
# published handle's queue when the user tries again.
scenario_late_answer() {
  first_update_answers_late
  hold_scanner
  adapter_says release-answer sent
  press_update
  second_update_succeeds
}

# late_answer_soon <ms>: as late_answer, with the late answer on its way
# <ms> before the second press.
scenario_late_answer_soon() {
  local ms=$1
  # shellcheck disable=SC2046
  with_stale_report "$ms" release-answer-soon first_update_answers_late $(paced_for "$ms")
  second_update_succeeds
}

# The adapter leaves and comes back, with a new path, while a scanner cycle
# has its old handle open.
scenario_replugged_during_cycle() {
  start_rig "$QUILLON_EXE" --restart-ms 60000
  expect_button 1
  hold_scanner
  adapter_says replug replugged
  adapter_says release-scanner released
  adapter_says await-scanner published
  press_update
  expect_box OK "Update Success!" none
  close_program
  stop_adapter
  expect_signed_update
}

# A scanner cycle whose walk is under way as the update starts (held in the
# adapter's attributes request until the update's first report) found the
# adapter before its reset. While "Update Success!" shows, the button the
# reset disabled stays disabled (the adapter restarts for four seconds),
# and the scanner follows the adapter back.
scenario_button_while_outcome_shows() {
  start_rig "$QUILLON_EXE" --restart-ms 4000
  expect_button 1
  hold_scanner
  local watch=$ARTEFACTS/enabled-while-ok.txt
  ui enabled-while "$MAIN" "$UPDATE_BUTTON" OK "$GENEROUS_WAIT" >"$watch" &
  local watcher=$!
  press_update
  wait_window OK "$GENEROUS_WAIT" "a message box \"OK\""
  # Far longer than a scanner cycle.
  sleep 1
  expect_box OK "Update Success!" none
  wait "$watcher" || fail "the button could not be watched while the box showed"
  expect_equal "the button enabled while \"Update Success!\" showed" 0 "$(cat "$watch")"
  expect_button 1
  close_program
  stop_adapter
  expect_signed_update
  expect_normal_mode_request
}
