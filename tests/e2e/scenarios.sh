#!/usr/bin/env bash
# Quillon.exe end to end under Wine against the simulated adapter: the
# program finds the adapter through its own SetupAPI and HID code (the rig's
# hid.dll and setupapi.dll, which present the simulator's named pipes as HID
# interfaces), programs it through its own file I/O and shows its own
# message boxes, which uidriver.exe reads and answers like a person.
# Usage: scenarios.sh <scenario>   (the scenarios are listed at the end)
# Expects, beside what wine_harness.sh expects: QUILLON_EXE, DOWNGRADE_EXE
# (the program built with an image that offers a downgrade), SIM_EXE,
# SIM_CONTROL_EXE, RIG_CHECK_EXE, RIG_DLLS (the folder of the rig's hid.dll,
# setupapi.dll and planted.dll).
# RIG_HARNESS, when set, is sourced in place of rig_harness.sh; sourced
# itself, this script only defines the scenarios (`run <scenario>`).
set -Eeuo pipefail
# A command that ends the test through `set -e` says which it was, and in
# which functions.
trap 'echo "FAILED: [$BASH_COMMAND] ended with status $? (in ${FUNCNAME[*]-the script})" >&2' ERR
rm -rf "${ARTEFACTS:?}"  # only this run's screenshots and record
source "${WINE_HARNESS:?}"
source "${RIG_HARNESS:-$(dirname "${BASH_SOURCE[0]}")/rig_harness.sh}"
source "$(dirname "${BASH_SOURCE[0]}")/rig_checks.sh"

# The 16 identity bytes of the adapter the demo image is built for
# (5A0044105155494C4C4F4E3111223300), each with one field changed.
readonly IDENTITY_LOCKED=5A0044105155494C4C4F4E31112233FF
readonly IDENTITY_OTHER_MATCH_BYTE=5B0044105155494C4C4F4E3111223300
readonly IDENTITY_OTHER_MATCH_BLOCK=5A0044105155494C4C4F4E3211223300
readonly IDENTITY_OTHER_PRODUCT=5A0044115155494C4C4F4E3111223300
readonly IDENTITY_VERSION_01=5A0144105155494C4C4F4E3111223300
readonly IDENTITY_VERSION_02=5A0244105155494C4C4F4E3111223300
readonly IDENTITY_VERSION_05=5A0544105155494C4C4F4E3111223300

readonly FULL_UPDATE="query-device begin-programming write*588 query-checksum*2 reset"

# One update that ends with one message box.
# outcome <adapter options> <caption> <text> <icon> <commands regex>
outcome() {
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
recovery() {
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

long_run() {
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

# A failed write or read ends the simulator's connection, so the reset the
# command sends next may find that handle gone before the scanner publishes
# a new one: the reset is optional in those records.
run() {
  case $1 in
    # What the image check decides, with the built-in image.
    query_fails) outcome "--fail-read 1" ERROR "Error code:0x80000010, please try again." error '^query-device( reset)?$' ;;
    locked) outcome "--identity $IDENTITY_LOCKED" ERROR "Error code:0x70000010, Cant update it!" error '^query-device reset$' ;;
    other_match_byte) outcome "--identity $IDENTITY_OTHER_MATCH_BYTE" ERROR "Error code:0x70000012, Cant update it!" error '^query-device reset$' ;;
    other_match_block) outcome "--identity $IDENTITY_OTHER_MATCH_BLOCK" ERROR "Error code:0x70000012, Cant update it!" error '^query-device reset$' ;;
    other_product) outcome "--identity $IDENTITY_OTHER_PRODUCT" ERROR "It's a different product, the firmware is not matched,\\nCant update it!" error '^query-device reset$' ;;
    other_base_version) outcome "--identity $IDENTITY_VERSION_05" INFO "This usb device firmware version is:[0x05].\\nDont need to update it." information '^query-device reset$' ;;
    same_version) outcome "--identity $IDENTITY_VERSION_01" INFO "This usb device firmware version is:[0x01].\\nDont need to update it." information '^query-device reset$' ;;
    # Programming and verification.
    begin_programming_fails) outcome "--fail-write 2" ERROR "Error code:0x80000011, please try again." error '^query-device( reset)?$' ;;
    last_byte_write_fails) outcome "--fail-write 3" ERROR "Error code:0x80000012." error '^query-device begin-programming( reset)?$' ;;
    trailer_write_fails) outcome "--fail-write 4" ERROR "Error code:0x80000013." error '^query-device begin-programming write( reset)?$' ;;
    kept_bytes_write_fails) outcome "--fail-write 5" ERROR "Error code:0x80000014." error '^query-device begin-programming write\*2( reset)?$' ;;
    checksum_mismatch) outcome "--corrupt-report 100" ERROR "Update Fail!\\nPlease try again." error "^${FULL_UPDATE//\*/\\*}\$" ;;
    never_answers)
      # The query's read waits its bounded time, then the user is told.
      outcome "--never-answer" ERROR "Error code:0x80000010, please try again." error '^query-device reset$' ;;
    update_succeeds)
      # The button follows the adapter: disabled while none is there (see
      # start_rig), enabled when it arrives, disabled by the reset and enabled again
      # when the adapter is back (through normal mode, after its restart).
      # The scanner starts no walk while the command runs, so the button
      # stays disabled while the box shows; the first cycle after it finds
      # the adapter restarting, for four seconds.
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
      ;;
    starts_in_normal_mode)
      start_rig "$QUILLON_EXE" --start normal
      press_update
      expect_box OK "Update Success!" none
      close_program
      stop_adapter
      expect_normal_mode_request
      expect_signed_update
      ;;
    downgrade_yes | downgrade_no)
      local answer=${1#downgrade_}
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
      ;;
    checksum_query_fails)
      # Reported, and the second query decides.
      start_rig "$QUILLON_EXE" --fail-read 2
      press_update
      expect_box ERROR "Error code:0x80000016." error
      expect_box OK "Update Success!" none
      close_program
      stop_adapter
      expect_commands "^${FULL_UPDATE//\*/\\*}\$"
      ;;
    pulled_out)
      WINEDEBUG=+debugstr start_rig "$QUILLON_EXE" --vanish-at 300
      press_update
      expect_box ERROR "Error code:0x80000015." error
      expect_button 0
      close_program
      stop_adapter
      expect_commands '^query-device begin-programming write\*297$'
      # The failed write, with the system's error, then the outcome; the
      # reset after it may fail too.
      local lines
      mapfile -t lines < <(diagnostic_lines)
      [[ ${lines[0]-} =~ ^'report 300 (write): write failed: WriteFile: error '[0-9]+': '.+$ ]] ||
        fail "the first diagnostic line is [${lines[0]-}], expected the failed write of report 300"
      expect_equal "the last diagnostic line" "update outcome: ERROR: Error code:0x80000015." "${lines[-1]-}"
      ;;
    reset_fails)
      start_rig "$QUILLON_EXE" --fail-write 593
      press_update
      wait_window WARNING "$GENEROUS_WAIT" "a message box \"WARNING\""
      # No reset reached the adapter: it is still there and the button stays enabled.
      expect_equal "the button's state after the failed reset" 1 "$(ui enabled "$MAIN" "$UPDATE_BUTTON")"
      expect_box WARNING "Update Success, but reset the update device fail!\\nPlease press 'reset' key." warning
      close_program
      stop_adapter
      expect_commands '^query-device begin-programming write\*588 query-checksum\*2$'
      ;;
    # The adapter leaves at each phase of an update.
    recovery.begin_programming) recovery 2 "query-device" ERROR "Error code:0x80000011, please try again." error ;;
    recovery.last_byte_write) recovery 3 "query-device begin-programming" ERROR "Error code:0x80000012." error ;;
    recovery.trailer_write) recovery 4 "query-device begin-programming write" ERROR "Error code:0x80000013." error ;;
    recovery.kept_bytes_write) recovery 5 "query-device begin-programming write*2" ERROR "Error code:0x80000014." error ;;
    recovery.first_body_write) recovery 6 "query-device begin-programming write*3" ERROR "Error code:0x80000015." error ;;
    recovery.middle_body_write) recovery 298 "query-device begin-programming write*295" ERROR "Error code:0x80000015." error ;;
    recovery.last_body_write) recovery 590 "query-device begin-programming write*587" ERROR "Error code:0x80000015." error ;;
    recovery.between_checksum_queries)
      # The first answer matched; the reset then finds the adapter gone.
      recovery 592 "query-device begin-programming write*588 query-checksum" \
        ERROR "Error code:0x80000016." error \
        WARNING "Update Success, but reset the update device fail!\\nPlease press 'reset' key." warning ;;
    recovery.reset)
      recovery 593 "query-device begin-programming write*588 query-checksum*2" \
        WARNING "Update Success, but reset the update device fail!\\nPlease press 'reset' key." warning ;;
    long_run) long_run ;;
    close_with_commands_queued)
      # A click on the button and the About command that reach the window
      # while it waits at closing for the scanner stay unhandled: nothing
      # starts in a window that is ending. The adapter, stopped, holds the
      # scanner's cycle in a bounded wait, so the closing lasts.
      start_rig "$QUILLON_EXE"
      expect_button 1
      kill -STOP "$SIM_PID"
      sleep 0.5
      ui close "$MAIN"
      ui click "$MAIN" "$UPDATE_BUTTON" >/dev/null
      ui syscommand "$MAIN" 0x0013
      sleep 1
      kill -CONT "$SIM_PID"
      app_wait_exit
      expect_equal "exit code after closing" 0 "$APP_EXIT_CODE"
      stop_adapter
      expect_commands '^$'
      ;;
    planted_dlls)
      # Saved to a downloads folder and started from there, with planted
      # DLLs beside it: the rig's hid.dll and setupapi.dll, through which the
      # adapter would be found, and a comctl32.dll that marks its loading.
      # The system folder holds Wine's own.
      local folder=$ARTEFACTS/downloads
      mkdir -p "$folder"
      cp "$QUILLON_EXE" "$RIG_DLLS/hid.dll" "$RIG_DLLS/setupapi.dll" "$folder/"
      cp "$RIG_DLLS/planted.dll" "$folder/comctl32.dll"
      restore_system_dlls
      start_adapter
      pushd "$folder" >/dev/null
      # As on Windows, the first copy the search finds is the one loaded:
      # Wine would otherwise take its own copies wherever it looks.
      WINEDLLOVERRIDES="$WINEDLLOVERRIDES;hid,setupapi,comctl32=n,b" \
        app_start "$folder/$(basename "$QUILLON_EXE")"
      popd >/dev/null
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
      ;;
    *)
      echo "scenarios.sh: unknown scenario $1" >&2
      exit 2
      ;;
  esac
}

[[ ${BASH_SOURCE[0]} == "$0" ]] || return 0
readonly SCENARIO=${1:?usage: scenarios.sh <scenario>}
run "$SCENARIO"
echo "$SCENARIO: as expected"
