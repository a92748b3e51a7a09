# The rig through Wine's own HID stack, for scripts that run Quillon.exe
# under Wine: sourced after wine_harness.sh in place of rig_harness.sh, on
# which it builds. The adapter is quillon-stack-adapter.exe (SIM_EXE) on the
# virtual HID bus of a session made by stack_session.sh, and the program
# runs with Wine's own hid.dll and setupapi.dll, without any DLL override.
# Beside what rig_harness.sh gives:
#   adapter_says <request> <answer>   a request to the adapter's control
#                                     pipe (see stack_control_connection.h)
#                                     that must be answered so

# shellcheck source=../e2e/rig_harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/rig_harness.sh"

sim_ready() {
  grep -q '^quillon-stack-adapter: ready' "$SIM_LOG"
}

start_program() {
  app_start "${1:-$QUILLON_EXE}"
  wait_window "$MAIN" "$GENEROUS_WAIT" "the program's window"
}

adapter_says() {
  local answer
  answer=$(sim_control "$1" "$GENEROUS_WAIT") || fail "the simulated adapter did not answer \"$1\" (see $ARTEFACTS/adapter.log)"
  expect_equal "the adapter's answer to \"$1\"" "$2" "$answer"
}
