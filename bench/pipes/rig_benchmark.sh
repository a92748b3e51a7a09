#!/usr/bin/env bash
# What one update costs through the rig, beside what the transport alone
# costs. Each round times, by the simulated adapter's clock from the first
# report it takes to the last:
#   program  Quillon.exe updating the adapter (the button pressed by uidriver)
#   floor    quillon-pipe-floor sending the same 593 reports and reading the
#            same 3 answers over the same kind of pipe
# and prints both, their medians and the ratio.
# Usage: bench/pipes/rig_benchmark.sh [build dir (default build/windows-x64)] [rounds (default 5)]
# Runs in a Wine session of its own (Xvfb and a throwaway prefix).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/windows-x64}" && pwd)
rounds=${2:-5}

if [[ -z ${WINE_SESSION-} ]]; then
  session=$build/rig-benchmark-session
  "$root/tests/wine/wine_session.sh" start "$session"
  trap '"$root/tests/wine/wine_session.sh" stop "$session"' EXIT
  WINE_SESSION=$session "$0" "$build" "$rounds"
  exit
fi

export ARTEFACTS=$build/rig-benchmark
export UIDRIVER_EXE=$build/tests/wine/uidriver.exe
export QUILLON_EXE=$build/app/Quillon.exe
export SIM_EXE=$build/sim/pipes/quillon-sim-adapter.exe
export SIM_CONTROL_EXE=$build/tests/e2e/quillon-sim-control.exe
export RIG_CHECK_EXE=$build/tests/e2e/quillon-rig-check.exe
export RIG_DLLS=$build/tests/e2e
FLOOR_EXE=$build/bench/pipes/quillon-pipe-floor.exe
SCENARIO=benchmark
source "$root/tests/wine/wine_harness.sh"
RIG=pipes
source "$root/tests/wine/rig_harness.sh"

program_times=()
floor_times=()
printf '%-6s %12s %12s\n' round program_ms floor_ms
for round in $(seq "$rounds"); do
  start_rig "$QUILLON_EXE" --restart-ms 60000
  press_update
  wait_window OK "$GENEROUS_WAIT" "the message box \"OK\" of a successful update"
  ui answer OK ok
  close_program
  stop_adapter
  program_times+=("$(adapter_time_us)")

  start_adapter --restart-ms 60000
  "$WINE" "$FLOOR_EXE" >/dev/null || fail "the floor program failed"
  stop_adapter
  floor_times+=("$(adapter_time_us)")

  awk -v r="$round" -v p="${program_times[-1]}" -v f="${floor_times[-1]}" \
    'BEGIN { printf "%-6s %12.1f %12.1f\n", r, p / 1000, f / 1000 }'
done

program=$(printf '%s\n' "${program_times[@]}" | median)
floor=$(printf '%s\n' "${floor_times[@]}" | median)
awk -v p="$program" -v f="$floor" \
  'BEGIN { printf "median %12.1f %12.1f\nprogram / floor: %.2f\n", p / 1000, f / 1000, p / f }'
