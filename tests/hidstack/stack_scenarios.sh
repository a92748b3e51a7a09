#!/usr/bin/env bash
# Quillon.exe end to end through Wine's own HID stack: hid.dll, setupapi.dll
# and hidclass.sys of Wine, unmodified, against the simulated adapter on the
# virtual HID bus. Every scenario of the named-pipe rig that the stack can
# express runs here unchanged (scenarios.sh), beside those only the stack
# can show.
# Usage: stack_scenarios.sh <scenario>
# Expects what scenarios.sh expects, with SIM_EXE the stack's simulator.
set -euo pipefail
here=$(dirname "$0")
export RIG_HARNESS=$here/stack_harness.sh
# shellcheck source=../e2e/scenarios.sh
source "$here/../e2e/scenarios.sh"

stack_run() {
  case $1 in
    *) run "$1" ;;
  esac
}

readonly SCENARIO=${1:?usage: stack_scenarios.sh <scenario>}
stack_run "$SCENARIO"
echo "$SCENARIO: as expected"
