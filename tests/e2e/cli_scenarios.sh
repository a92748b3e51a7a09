# shellcheck shell=bash
# quillon-cli.exe end to end under Wine against the simulated adapter: like
# the window program it finds the adapter through its own SetupAPI and HID
# code (the rig's hid.dll and setupapi.dll present the simulator's named
# pipes as HID interfaces) and programs it through its own file I/O. Each
# scenario is a function scenario_<steps> that a row of
# tests/wine/rig_scenarios.tsv names (run by tests/wine/run_scenario.sh
# with RIG=pipes); CLI_EXE, CONSOLE_DRIVER_EXE and IMAGE_FILE (the built-in
# image as a file) are expected beside what the rig expects.

# run_cli <arguments...>: quillon-cli.exe with the rig's DLLs, no terminal;
# its output (line ends as Linux writes them) in CLI_OUT, its status in
# CLI_STATUS.
run_cli() {
  install_rig_dlls
  CLI_STATUS=0
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;hid,setupapi=n" timeout 120 "$PROGRAM_WINE" "$CLI_EXE" "$@" \
    </dev/null >"$ARTEFACTS/cli.out" 2>"$ARTEFACTS/cli.err" || CLI_STATUS=$?
  CLI_OUT=$(tr -d '\r' <"$ARTEFACTS/cli.out")
}

# run_on_console <driver step...> -- <argument...>: quillon-cli.exe with
# the rig's DLLs on a console of quillon-console-driver's making, the steps
# taken while it runs. CONSOLE_STATUS is its exit status; console_screen N
# prints the Nth screen the driver printed (the last is the one the tool
# left).
run_on_console() {
  install_rig_dlls
  local steps=()
  while [[ $1 != -- ]]; do
    steps+=("$1")
    shift
  done
  shift
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;hid,setupapi=n" timeout 150 "$WINE" "$CONSOLE_DRIVER_EXE" \
    "${steps[@]}" -- "Z:${CLI_EXE//\//\\}" "$@" </dev/null >"$ARTEFACTS/console.out" \
    2>"$ARTEFACTS/console.err" || fail "the console driver failed: $(<"$ARTEFACTS/console.err")"
  CONSOLE_STATUS=$(sed -n 's/^exit status: //p' "$ARTEFACTS/console.out" | tr -d '\r')
}

console_screen() {
  tr -d '\r' <"$ARTEFACTS/console.out" | awk -v n="$1" '$0 == "--" { ++screen; next } screen == n - 1'
}

readonly FULL_BAR="Programming [########################################] 589/589 reports"
# The bar is drawn by a thread of its own, and a Wine console takes from a
# tenth of a second to seconds for each drawing: while the adapter holds
# report 300 (for less than the tool's 3 s wait) the bar may lag behind,
# but never run ahead of the 295 it shows once it has caught up (the count
# where the hundredth of the way it reached began).
readonly HELD_COUNT=295
readonly UPDATE_GOES_ON="quillon-cli: the update is in progress and will finish by itself; do not unplug the adapter"

# A bar redrawn in place on one line, seen half way and at the end.
scenario_cli_console_progress_bar() {
  start_adapter --restart-ms 60000 --pause-at 300
  run_on_console --until-sim holding=yes --show --sim resume -- update --wait 30
  stop_adapter
  expect_equal "exit status" 0 "$CONSOLE_STATUS"
  local held count
  held=$(console_screen 1 | tail -n 1)
  count=$(sed -n 's|^Programming \[[#.]*\] *\([0-9]*\)/589 reports$|\1|p' <<<"$held")
  [[ $held == "Found the adapter"* || (-n $count && count -le HELD_COUNT) ]] ||
    fail "the bar while report 300 is held, if drawn yet, stands at most at $HELD_COUNT: $held"
  expect_equal "the last two lines" "$FULL_BAR"$'\nOK: Update Success!' "$(console_screen 2 | tail -n 2)"
  expect_equal "lines with the bar" 1 "$(console_screen 2 | grep -c '^Programming ')"
  expect_signed_update
}

# No adapter: Ctrl-C ends the wait at once.
scenario_cli_console_ctrl_c_waiting() {
  run_on_console --until "Looking for the adapter" --ctrl-c -- update --wait 30
  expect_equal "exit status" 130 "$CONSOLE_STATUS"
  expect_equal "the screen" "Looking for the adapter (up to 30 s)...
quillon-cli: interrupted while waiting for the adapter; nothing was changed" "$(console_screen 1)"
}

# Ctrl-C while programming, some 12 s of it (each report takes the
# adapter 20 ms): the tool says that the update goes on, and it finishes.
scenario_cli_console_ctrl_c_programming() {
  start_adapter --restart-ms 60000 --delay-ms 20
  run_on_console --until "Programming [" --ctrl-c --until "$UPDATE_GOES_ON" -- update --wait 30
  stop_adapter
  expect_equal "exit status" 0 "$CONSOLE_STATUS"
  expect_equal "lines that say the update goes on" 1 "$(console_screen 1 | grep -cxF "$UPDATE_GOES_ON")"
  expect_equal "the last two lines" "$FULL_BAR"$'\nOK: Update Success!' "$(console_screen 1 | tail -n 2)"
  expect_signed_update
}

# After its reset the adapter stays away: no second appearance.
scenario_cli_update_succeeds() {
  start_adapter --restart-ms 60000
  run_cli update --wait 30
  stop_adapter
  expect_equal "exit status" 0 "$CLI_STATUS"
  expect_equal "the last line" "OK: Update Success!" "$(tail -n 1 <<<"$CLI_OUT")"
  expect_equal "the last progress line" "Programming: 589/589 reports sent" "$(grep "^Programming: " <<<"$CLI_OUT" | tail -n 1)"
  expect_signed_update
}

scenario_cli_pulled_out() {
  start_adapter --vanish-at 300
  run_cli update --wait 30
  stop_adapter
  expect_equal "exit status" 1 "$CLI_STATUS"
  expect_equal "the last line" "ERROR: Error code:0x80000015." "$(tail -n 1 <<<"$CLI_OUT")"
  expect_commands '^query-device begin-programming write\*297$'
}

# The built-in image as a file the user chose, the session recorded:
# the same update, a record whose lines are whole (no CR: the file is
# binary), and a record file that is there is kept.
scenario_cli_image_file_recorded() {
  local record=$ARTEFACTS/session.jsonl
  local for_windows="Z:${record//\//\\}"
  start_adapter --restart-ms 60000
  run_cli update --wait 30 --image "Z:${IMAGE_FILE//\//\\}" --record "$for_windows"
  stop_adapter
  expect_equal "exit status" 0 "$CLI_STATUS"
  expect_equal "the last line" "OK: Update Success!" "$(tail -n 1 <<<"$CLI_OUT")"
  expect_signed_update
  expect_equal "reports written in the record" 593 "$(grep -c '"event":"write","handle":[0-9]*,"ok":true' "$record")"
  expect_equal "answers read in the record" 3 "$(grep -c '"event":"read","handle":[0-9]*,"ok":true' "$record")"
  expect_equal "the record's last line" '"event":"outcome","outcome":"success","status":0}' "$(tail -n 1 "$record" | grep -o '"event".*')"
  expect_equal "carriage returns in the record" 0 "$(grep -c $'\r' "$record" || true)"
  local before
  before=$(sha256sum <"$record")
  run_cli update --wait 1 --record "$for_windows"
  expect_equal "exit status with the record there" 13 "$CLI_STATUS"
  expect_equal "the record after" "$before" "$(sha256sum <"$record")"
}
