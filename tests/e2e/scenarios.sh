# shellcheck shell=bash
# Quillon.exe end to end under Wine against the simulated adapter: the
# program finds the adapter through its own SetupAPI and HID code, programs
# it through its own file I/O and shows its own message boxes, which
# uidriver.exe reads and answers like a person. The multi-step scenarios of
# both rigs, each a function scenario_<steps> that a row of
# tests/wine/rig_scenarios.tsv names (run by tests/wine/run_scenario.sh);
# DOWNGRADE_EXE is the program built with an image that offers a downgrade.

readonly FULL_UPDATE="query-device begin-programming write*588 query-checksum*2 reset"
# The 16 identity bytes of the adapter the demo image is built for, with
# the version 0x02.
readonly IDENTITY_VERSION_02=5A0244105155494C4C4F4E3111223300

# One update that ends with one message box.
# outcome <adapter options> <caption> <text> <icon> <commands regex>
scenario_outcome() {
  local options=$1 caption=$2 text=$3 icon=$4 commands=$5
  # After a reset the adapter stays away for the rest of the scenario, so
  # the command's second reset finds it gone.
  # shellcheck disable=SC2086 # the options are words
  start_rig "$QUILLON_EXE" --restart-ms 60000 $options
  press_update
  expect_box "$caption" "$text" "$icon"
  close_program
  stop_adapter
  expect_commands "$commands"
}

# An update cut off where the adapter leaves, mended by pressing again: the
# adapter comes back in update mode with its flash as the update left it and
# its identity unchanged, and the second update succeeds.
# recovery <report the adapter leaves at> <the commands it took before>
#          <caption> <text> <icon> [<caption> <text> <icon>]   (the first
#          press's message boxes)
scenario_recovery() {
  local leave_at=$1 before=$2
  shift 2
  start_rig "$QUILLON_EXE" --vanish-at "$leave_at"
  press_update
  while (($#)); do
    expect_box "$1" "$2" "$3"
    shift 3
  done
  expect_button 0
  plug_in_adapter
  press_update
  expect_box OK "Update Success!" none
  close_program
  stop_adapter
  local record="$before $FULL_UPDATE"
  record=${record/#query-device query-device/query-device*2}
  expect_commands "^${record//\*/\\*}\$"
  expect_updated_flash
}

# 50 updates in one program process, the adapter restarting after each and
# then unplugged and plugged in again. The program's open handles and
# private bytes, as the system counts them, are read after the first update
# and after the last, each time with the adapter back and idle (uidriver
# takes the smallest of several readings: the scanner opens a handle or two
# for a moment of each cycle). The program holds the same number of handles
# every time; one more is allowed.
readonly LONG_RUN_UPDATES=50
readonly HANDLE_MARGIN=1
# Wine counts the private memory the process has touched, in pages; the
# heap grows by a few pages now and then. An image buffer kept by every
# update would add 1.6 MB.
readonly PRIVATE_BYTES_MARGIN=$((256 * 1024))

scenario_long_run() {
  start_rig "$QUILLON_EXE"
  expect_button 1
  local round first last
  for ((round = 1; round <= LONG_RUN_UPDATES; ++round)); do
    ui click "$MAIN" "$UPDATE_BUTTON" >/dev/null
    expect_box OK "Update Success!" none
    # Found again (after its reset it restarts through normal mode), then
    # pulled out and plugged in again.
    expect_button 1
    unplug_adapter
    expect_button 0
    plug_in_adapter
    expect_button 1
    if ((round == 1)); then first=$(program_counts); fi
  done
  last=$(program_counts)
  echo "handles and private bytes after update 1: $first; after update $LONG_RUN_UPDATES: $last"
  local first_handles first_bytes last_handles last_bytes
  read -r first_handles first_bytes <<<"$first"
  read -r last_handles last_bytes <<<"$last"
  ((last_handles <= first_handles + HANDLE_MARGIN)) ||
    fail "the program holds $last_handles handles after update $LONG_RUN_UPDATES, $first_handles after the first"
  ((last_bytes <= first_bytes + PRIVATE_BYTES_MARGIN)) ||
    fail "the program's private bytes grew from $first_bytes to $last_bytes"
  # Each cycle's new handle is closed once the next one is published.
  await "the published handle to be the adapter's only connection" "$GENEROUS_WAIT" \
    adapter_connections_are 1
  close_program
  stop_adapter
  local update="query-device begin-programming write\\*588 query-checksum\\*2 reset"
  expect_commands "^($update( |\$)){$LONG_RUN_UPDATES}\$"
  expect_updated_flash
}

# "<handles> <private bytes>" of the program.
program_counts() {
  local counts
  counts=$(ui process "$MAIN") || fail "the program's counts could not be read"
  echo "$(sed -n 's/^handles: //p' <<<"$counts") $(sed -n 's/^private-bytes: //p' <<<"$counts")"
}

adapter_connections_are() {
  local connections
  connections=$(sim_control connections) || fail "the simulated adapter did not answer"
  [[ $connections == "$1" ]]
}

# The button follows the adapter: disabled while none is there (see
# start_rig), enabled when it arrives, disabled by the reset and enabled
# again when the adapter is back (through normal mode, after its restart).
# The scanner starts no walk while the command runs, so the button stays
# disabled while the box shows; the first cycle after it finds the adapter
# restarting, for four seconds.
scenario_update_succeeds() {
  start_rig "$QUILLON_EXE" --restart-ms 4000
  press_update
  wait_window OK "$GENEROUS_WAIT" "a message box \"OK\""
  expect_button 0
  expect_box OK "Update Success!" none
  expect_button 1
  close_program
  stop_adapter
  expect_signed_update
  expect_normal_mode_request
}

scenario_starts_in_normal_mode() {
  start_rig "$QUILLON_EXE" --start normal
  press_update
  expect_box OK "Update Success!" none
  close_program
  stop_adapter
  expect_normal_mode_request
  expect_signed_update
}

# downgrade <yes|no>: the answer to the downgrade question.
scenario_downgrade() {
  local answer=$1
  start_rig "$DOWNGRADE_EXE" --identity "$IDENTITY_VERSION_02"
  press_update
  expect_box UPDATE "Are you want to have a downgrade,\\nfrom ver[0x02] down to ver[0x01]?\\n" question "$answer" "Yes,No"
  if [[ $answer == yes ]]; then
    expect_box OK "Update Success!" none
  else
    expect_no_box
  fi
  close_program
  stop_adapter
  if [[ $answer == yes ]]; then expect_commands "^${FULL_UPDATE//\*/\\*}\$"; else expect_commands '^query-device reset$'; fi
}

# Reported, and the second query decides.
scenario_checksum_query_fails() {
  start_rig "$QUILLON_EXE" --fail-read 2
  press_update
  expect_box ERROR "Error code:0x80000016." error
  expect_box OK "Update Success!" none
  close_program
  stop_adapter
  expect_commands "^${FULL_UPDATE//\*/\\*}\$"
}

scenario_pulled_out() {
  WINEDEBUG=+debugstr start_rig "$QUILLON_EXE" --vanish-at 300
  press_update
  expect_box ERROR "Error code:0x80000015." error
  expect_button 0
  close_program
  stop_adapter
  expect_commands '^query-device begin-programming write\*297$'
  # The failed write, with the system's error, then the outcome; the reset
  # after it may fail too.
  local lines
  mapfile -t lines < <(diagnostic_lines)
  [[ ${lines[0]-} =~ ^'report 300 (write): write failed: WriteFile: error '[0-9]+': '.+$ ]] ||
    fail "the first diagnostic line is [${lines[0]-}], expected the failed write of report 300"
  expect_equal "the last diagnostic line" "update outcome: ERROR: Error code:0x80000015." "${lines[-1]-}"
}

scenario_reset_fails() {
  start_rig "$QUILLON_EXE" --fail-write 593
  press_update
  wait_window WARNING "$GENEROUS_WAIT" "a message box \"WARNING\""
  # No reset reached the adapter: it is still there and the button stays enabled.
  expect_equal "the button's state after the failed reset" 1 "$(ui enabled "$MAIN" "$UPDATE_BUTTON")"
  expect_box WARNING "Update Success, but reset the update device fail!\\nPlease press 'reset' key." warning
  close_program
  stop_adapter
  expect_commands '^query-device begin-programming write\*588 query-checksum\*2$'
}

# A click on the button and the About command that reach the window while
# it waits at closing for the scanner stay unhandled: nothing starts in a
# window that is ending. The scanner's cycle is held, so the closing lasts:
# through the pipes by the adapter stopped, which holds the cycle in a
# bounded wait; through the stack inside the attributes request of its
# next handle.
scenario_close_with_commands_queued() {
  start_rig "$QUILLON_EXE"
  expect_button 1
  if [[ $RIG == pipes ]]; then
    kill -STOP "$SIM_PID"
    sleep 0.5
  else
    hold_scanner
  fi
  ui close "$MAIN"
  ui click "$MAIN" "$UPDATE_BUTTON" >/dev/null
  ui syscommand "$MAIN" 0x0013
  sleep 1
  if [[ $RIG == pipes ]]; then
    kill -CONT "$SIM_PID"
    app_wait_exit
  else
    adapter_says release-scanner released
    app_wait_exit 10
  fi
  expect_equal "exit code after closing" 0 "$APP_EXIT_CODE"
  stop_adapter
  expect_commands '^$'
}

# Saved to a downloads folder and started from there, with planted DLLs
# beside it: the rig's hid.dll and setupapi.dll, through which the adapter
# would be found, and a comctl32.dll that marks its loading. The system
# folder holds Wine's own.
scenario_planted_dlls() {
  local folder=$ARTEFACTS/downloads
  mkdir -p "$folder"
  cp "$QUILLON_EXE" "$RIG_DLLS/hid.dll" "$RIG_DLLS/setupapi.dll" "$folder/"
  cp "$RIG_DLLS/planted.dll" "$folder/comctl32.dll"
  restore_system_dlls
  start_adapter
  pushd "$folder" >/dev/null || fail "no folder $folder"
  # As on Windows, the first copy the search finds is the one loaded: Wine
  # would otherwise take its own copies wherever it looks.
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;hid,setupapi,comctl32=n,b" \
    app_start "$folder/$(basename "$QUILLON_EXE")"
  popd >/dev/null || fail "no folder to go back to"
  wait_window "$MAIN" "$GENEROUS_WAIT" "the program's window"
  expect_button 0
  sleep 2  # some twenty scanner cycles
  expect_equal "the button's state after later cycles" 0 "$(ui enabled "$MAIN" "$UPDATE_BUTTON")"
  ui click "$MAIN" "$UPDATE_BUTTON" >/dev/null
  expect_box ERROR "Error code:0x80000010, please try again." error
  close_program
  stop_adapter
  expect_commands '^$'
  [[ ! -e $folder/comctl32.dll.loaded ]] || fail "the program loaded the comctl32.dll beside it"
}
