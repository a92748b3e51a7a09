# shellcheck shell=bash
# quillon-cli.exe station through Wine's own HID stack, with two adapters on
# the virtual HID bus, each a quillon-stack-adapter of its own on a port of
# its own (its location path VHIDBUS(0)#PORT(<n>)). The adapter on port 1 is
# the rig's (start_adapter, $SAVE); the one on port 2 is started here.

readonly PORT_1='VHIDBUS(0)#PORT(1)' PORT_2='VHIDBUS(0)#PORT(2)'
# Its record and log, set as it starts.
SECOND_SAVE='' SECOND_SAVE_FOR_WINDOWS='' SECOND_LOG='' SECOND_PID=''

second_ready() {
  grep -q "$SIM_READY" "$SECOND_LOG"
}

# start_second_adapter [options]: the adapter on port 2, ready once it says so.
start_second_adapter() {
  SECOND_SAVE=$ARTEFACTS/adapter-2
  SECOND_SAVE_FOR_WINDOWS="Z:${SECOND_SAVE//\//\\}"
  SECOND_LOG=$ARTEFACTS/adapter-2.log
  rm -rf "$SECOND_SAVE"
  mkdir -p "$SECOND_SAVE"
  : >"$SECOND_LOG"
  "$WINE" "$SIM_EXE" --port 2 --save-to "$SECOND_SAVE_FOR_WINDOWS" "$@" </dev/null >>"$SECOND_LOG" 2>&1 &
  SECOND_PID=$!
  note_party "the adapter on port 2" "$SECOND_PID" "$SECOND_LOG"
  trap 'app_stop; sim_stop; second_stop' EXIT
  await_from "$SECOND_PID" "the adapter on port 2 to be ready" "$GENEROUS_WAIT" second_ready
}

second_stop() {
  if [[ -n $SECOND_PID ]] && kill -0 "$SECOND_PID" 2>/dev/null; then
    kill "$SECOND_PID" 2>/dev/null || true
    wait "$SECOND_PID" 2>/dev/null || true
  fi
  SECOND_PID=
}

stop_second_adapter() {
  sim_control --port 2 quit >/dev/null || fail "the adapter on port 2 did not answer"
  await_exit "the adapter on port 2 to end" "$SECOND_PID" "$GENEROUS_WAIT"
  wait "$SECOND_PID" || true
  SECOND_PID=
}

# run_station <arguments...>: quillon-cli.exe station as Wine has it, no
# terminal; its output in CLI_OUT, its status in CLI_STATUS.
run_station() {
  CLI_STATUS=0
  timeout 180 "$PROGRAM_WINE" "$CLI_EXE" station "$@" \
    </dev/null >"$ARTEFACTS/cli.out" 2>"$ARTEFACTS/cli.err" || CLI_STATUS=$?
  CLI_OUT=$(tr -d '\r' <"$ARTEFACTS/cli.out")
}

# The line the station ended the port's adapter with.
ended_line() {
  grep -F "Port $1: " <<<"$CLI_OUT" | grep -v -e 'updating the adapter' -e 'empty;' | tail -n 1
}

# Both adapters at once: the one on port 1 is updated, the one on port 2
# answers a wrong checksum; each ends with its own outcome, byte for byte.
scenario_station_two_at_once() {
  start_adapter --restart-ms 60000
  start_second_adapter --restart-ms 60000 --corrupt-report 100
  run_station --count 2 --idle 60
  stop_adapter
  stop_second_adapter
  expect_equal "exit status" 1 "$CLI_STATUS"
  # Both had started before either ended.
  expect_equal "the lines after the first" "updating the adapter...
updating the adapter..." "$(sed -n '2,3s/^Port [^ ]*: //p' <<<"$CLI_OUT")"
  [[ $(ended_line "$PORT_1") == "Port $PORT_1: updated, firmware 0x00 -> 0x01, in "*": OK: Update Success!" ]] ||
    fail "port 1 ended with [$(ended_line "$PORT_1")]"
  [[ $(ended_line "$PORT_2") == "Port $PORT_2: failed, "*"Update Fail! Please try again." ]] ||
    fail "port 2 ended with [$(ended_line "$PORT_2")]"
  expect_equal "the summary" "Station: 1 updated, 1 failed, 0 skipped." "$(tail -n 1 <<<"$CLI_OUT")"
  expect_signed_update
  local received
  received=$("$WINE" "$RIG_CHECK_EXE" commands "$SECOND_SAVE_FOR_WINDOWS")
  [[ $received =~ ^query-device\ begin-programming\ write\*588\ query-checksum\*2\ reset$ ]] ||
    fail "the adapter on port 2 received [$received]"
}

# --port 2: that adapter is updated, the one on port 1 is not touched.
scenario_station_port_only() {
  start_adapter --restart-ms 60000
  start_second_adapter --restart-ms 60000
  run_station --port "$PORT_2" --count 1 --idle 60
  stop_adapter
  stop_second_adapter
  expect_equal "exit status" 0 "$CLI_STATUS"
  [[ $(ended_line "$PORT_2") == "Port $PORT_2: updated, "*"OK: Update Success!" ]] ||
    fail "port 2 ended with [$(ended_line "$PORT_2")]"
  [[ $CLI_OUT != *"Port $PORT_1:"* ]] || fail "the station spoke of port 1: $CLI_OUT"
  "$WINE" "$RIG_CHECK_EXE" signed-update "$SECOND_SAVE_FOR_WINDOWS" ||
    fail "the record or flash of the adapter on port 2 is not that of the update"
  expect_commands '^$'
}
