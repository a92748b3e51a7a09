# shellcheck shell=bash
# The simulated-adapter rig for scripts that run Quillon.exe under Wine
# (sourced after wine_harness.sh), in one of two forms, as RIG says:
#   pipes  the adapter is quillon-sim-adapter.exe behind named pipes, and
#          the program runs with the rig's hid.dll and setupapi.dll (from
#          RIG_DLLS), which present those pipes as HID interfaces
#   stack  the adapter is quillon-stack-adapter.exe on the virtual HID bus
#          of a session made by stack_session.sh, and the program runs with
#          Wine's own hid.dll and setupapi.dll, without any DLL override
# It expects QUILLON_EXE, SIM_EXE (that rig's adapter), SIM_CONTROL_EXE and
# RIG_CHECK_EXE, and gives:
#   start_adapter [options]   start the simulated adapter (see its usage)
#                             and wait until it is ready; its record goes to
#                             $SAVE, its log to $ARTEFACTS/adapter.log
#   stop_adapter              the adapter saves its record and ends
#   sim_control <request>     ask the running adapter (see sim_pipe_protocol.h)
#   adapter_says <request> <answer>
#                             a request to the stack adapter's control pipe
#                             (see stack_control_connection.h) that must be
#                             answered so
#   hold_scanner              (stack) the scanner's next cycle held inside
#                             the adapter#   unplug_adapter, plug_in_adapter
#                             the adapter leaves the bus / comes back in
#                             update mode with its flash and identity
#   start_program [exe]       start the program as the rig runs it
#   install_rig_dlls, restore_system_dlls
#                             (pipes) the rig's hid.dll and setupapi.dll in
#                             the system folder / Wine's own there again
#   start_rig <exe> [options] start the program, and the adapter once the
#                             scanner has seen that none is there
#   close_program             press the close box and wait for the end
#   press_update              wait for the enabled button, take a screenshot
#                             ($SCENARIO-main-window), click it
#   adapter_time_us           the last update's time by the adapter's clock,
#                             from the first report it took to the last
#   median                    the median of the numbers on standard input
# Whatever it started is stopped by its process id when the script ends.

case ${RIG:?the rig: pipes or stack} in
  pipes | stack) ;;
  *) echo "rig_harness.sh: no rig \"$RIG\" (pipes or stack)" >&2; exit 2 ;;
esac

readonly SAVE=$ARTEFACTS/adapter
# Wine shows the Unix root as drive Z:.
readonly SAVE_FOR_WINDOWS="Z:${SAVE//\//\\}"

SIM_PID=
sim_stop() {
  if [[ -n $SIM_PID ]] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill "$SIM_PID" 2>/dev/null || true
    kill -CONT "$SIM_PID" 2>/dev/null || true  # a stopped adapter ends too
    wait "$SIM_PID" 2>/dev/null || true
  fi
  SIM_PID=
}
trap 'app_stop; sim_stop' EXIT

sim_control() {
  wine_helper "$SIM_CONTROL_EXE" "$@"
}

readonly SIM_LOG=$ARTEFACTS/adapter.log

# Each rig's adapter says that it is ready under its own name.
if [[ $RIG == pipes ]]; then
  readonly SIM_READY='^quillon-sim-adapter: ready'
else
  readonly SIM_READY='^quillon-stack-adapter: ready'
fi
sim_ready() {
  grep -q "$SIM_READY" "$SIM_LOG"
}

# The simulated adapter with the given options, ready once it says so.
start_adapter() {
  rm -rf "$SAVE"
  mkdir -p "$SAVE"
  # Emptied here, not by the adapter's own redirection: a readiness check made
  # before the new process got that far would find the last one's line.
  : >"$SIM_LOG"
  "$WINE" "$SIM_EXE" --save-to "$SAVE_FOR_WINDOWS" "$@" </dev/null >>"$SIM_LOG" 2>&1 &
  SIM_PID=$!
  note_party "simulated adapter" "$SIM_PID" "$SIM_LOG"
  await_from "$SIM_PID" "the simulated adapter to be ready" "$GENEROUS_WAIT" sim_ready
}

# The adapter saves its record and ends.
stop_adapter() {
  sim_control quit >/dev/null || fail "the simulated adapter did not answer"
  await_exit "the simulated adapter to end" "$SIM_PID" "$GENEROUS_WAIT"
  wait "$SIM_PID" || true
  SIM_PID=
}

unplug_adapter() {
  sim_control unplug >/dev/null || fail "the simulated adapter did not answer"
}

plug_in_adapter() {
  sim_control plug-in >/dev/null || fail "the simulated adapter did not answer"
}

adapter_says() {
  local answer
  answer=$(sim_control "$1" "$GENEROUS_WAIT") || fail "the simulated adapter did not answer \"$1\" (see $SIM_LOG)"
  expect_equal "the adapter's answer to \"$1\"" "$2" "$answer"
}

# The stack adapter holds the scanner inside its attributes request of the
# scanner's next handle: the handle published last stays published, and a
# second one is open. The hold ends with the next report the adapter takes.
hold_scanner() {
  adapter_says hold-scanner held
}

# The system folder of the program's architecture: syswow64 for a 32-bit
# program in a 64-bit prefix.
readonly SYSTEM_FOLDER=$WINEPREFIX/drive_c/windows/$PROGRAM_SYSTEM_FOLDER

# The rig's hid.dll and setupapi.dll in the system folder; Wine's own are
# kept aside the first time.
install_rig_dlls() {
  local dll
  for dll in hid.dll setupapi.dll; do
    [[ -f $SYSTEM_FOLDER/$dll.wine ]] || cp "$SYSTEM_FOLDER/$dll" "$SYSTEM_FOLDER/$dll.wine"
    cp "$RIG_DLLS/$dll" "$SYSTEM_FOLDER/"
  done
}

# Wine's own hid.dll and setupapi.dll back in the system folder.
restore_system_dlls() {
  local dll
  for dll in hid.dll setupapi.dll; do
    [[ ! -f $SYSTEM_FOLDER/$dll.wine ]] || cp "$SYSTEM_FOLDER/$dll.wine" "$SYSTEM_FOLDER/$dll"
  done
}

# Through the pipes, the program has the rig's hid.dll and setupapi.dll in
# place of Wine's: they are installed in the system folder, the only one the
# program loads them from, and chosen over Wine's own for this process
# alone. Through the stack it runs as Wine has it.
start_program() {
  if [[ $RIG == pipes ]]; then
    install_rig_dlls
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;hid,setupapi=n" app_start "${1:-$QUILLON_EXE}"
  else
    app_start "${1:-$QUILLON_EXE}"
  fi
  wait_window "$MAIN" "$GENEROUS_WAIT" "the program's window"
}

close_program() {
  ui close "$MAIN"
  app_wait_exit
}

# The button is enabled when the window opens, before the scanner's first
# cycle: only a button that was disabled and then enabled tells that the
# scanner has found the adapter.
start_rig() {
  local exe=$1
  shift
  start_program "$exe"
  expect_button 0
  start_adapter "$@"
}

press_update() {
  expect_button 1
  screenshot "$MAIN" "$SCENARIO-main-window"
  ui click "$MAIN" "$UPDATE_BUTTON" >/dev/null
}

adapter_time_us() {
  sed -n 's/^first-to-last-report-us //p' "$SAVE/timing.txt"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
