#!/usr/bin/env bash
# Figures through Wine's own HID stack, each beside a floor that does only
# what the stack must do:
#   update  one update, by the simulated adapter's clock from the first
#           report it takes to the last: Quillon.exe (the button pressed by
#           uidriver) and quillon-stack-update-floor (the same 593 reports
#           and 3 answers through the same kind of handle), alternately
#   idle    CPU seconds per minute with the adapter present and the button
#           enabled: Quillon.exe beside quillon-stack-scan-floor (one
#           scanner cycle's calls, at the same pace), and Wine's server and
#           device host meanwhile; with 0, 4 and 8 more HID devices of
#           another identity
# Usage: tests/hidstack/stack_benchmark.sh [build dir (default build/windows-x64)]
#        [update rounds (default 5; 0 skips them)] [idle seconds (default 30; 0 skips them)]
# Runs in a Wine session of its own (Xvfb and a throwaway prefix with the bus).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/windows-x64}" && pwd)
rounds=${2:-5}
idle=${3:-30}

if [[ -z ${WINE_SESSION-} ]]; then
  session=$build/stack-benchmark-session
  "$root/tests/hidstack/stack_session.sh" start "$session" "$build/sim/hidstack" "$build/sim/hidstack/driver"
  trap '"$root/tests/hidstack/stack_session.sh" stop "$session"' EXIT
  WINE_SESSION=$session "$0" "$build" "$rounds" "$idle"
  exit
fi

export ARTEFACTS=$build/stack-benchmark
export UIDRIVER_EXE=$build/tests/wine/uidriver.exe
export QUILLON_EXE=$build/app/Quillon.exe
export SIM_EXE=$build/sim/hidstack/quillon-stack-adapter.exe
export SIM_CONTROL_EXE=$build/tests/e2e/quillon-sim-control.exe
export RIG_CHECK_EXE=$build/tests/e2e/quillon-rig-check.exe
UPDATE_FLOOR_EXE=$build/tests/hidstack/quillon-stack-update-floor.exe
SCAN_FLOOR_EXE=$build/tests/hidstack/quillon-stack-scan-floor.exe
SCENARIO=benchmark
source "$root/tests/wine/wine_harness.sh"
source "$root/tests/hidstack/stack_harness.sh"

adapter_time_us() {
  sed -n 's/^first-to-last-report-us //p' "$SAVE/timing.txt"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

if ((rounds > 0)); then
  echo "== one update, first report to last (ms)"
  program_times=()
  floor_times=()
  printf '%-6s %12s %12s\n' round program floor
  for round in $(seq "$rounds"); do
    start_rig "$QUILLON_EXE" --restart-ms 60000
    press_update
    wait_window OK 30 "the update did not succeed (see $ARTEFACTS)"
    ui answer OK ok
    close_program
    stop_adapter
    program_times+=("$(adapter_time_us)")

    start_adapter --restart-ms 60000
    "$WINE" "$UPDATE_FLOOR_EXE" || fail "the floor program failed"
    stop_adapter
    floor_times+=("$(adapter_time_us)")

    awk -v r="$round" -v p="${program_times[-1]}" -v f="${floor_times[-1]}" \
      'BEGIN { printf "%-6s %12.1f %12.1f\n", r, p / 1000, f / 1000 }'
  done
  program=$(printf '%s\n' "${program_times[@]}" | median)
  floor=$(printf '%s\n' "${floor_times[@]}" | median)
  awk -v p="$program" -v f="$floor" \
    'BEGIN { printf "median %12.1f %12.1f\nprogram / floor: %.2f\n", p / 1000, f / 1000, p / f }'
fi

# The processes of this prefix whose command line names the program.
prefix_pids() {
  local dir
  for dir in /proc/[0-9]*; do
    { tr '\0' '\n' <"$dir/environ" | grep -qx "WINEPREFIX=$WINEPREFIX"; } 2>/dev/null || continue
    if { tr '\0' ' ' <"$dir/cmdline" | grep -q -- "$1"; } 2>/dev/null; then echo "${dir#/proc/}"; fi
  done
  return 0
}

# User and system CPU time, in clock ticks, of the given processes together.
cpu_ticks() {
  local pid sum=0
  for pid in "$@"; do
    [[ -r /proc/$pid/stat ]] || continue
    sum=$((sum + $(awk '{ print $14 + $15 }' "/proc/$pid/stat")))
  done
  echo "$sum"
}

# The CPU ticks of wineserver and of the device hosts of this prefix.
host_ticks() {
  local server hosts
  server=$(prefix_pids wineserver)
  hosts=$(prefix_pids winedevice.exe | tr '\n' ' ')
  # shellcheck disable=SC2086 # the device hosts are words
  echo "$(cpu_ticks $server) $(cpu_ticks $hosts)"
}

# Over the next $idle seconds: the CPU ticks of the running process, then
# those of wineserver and the device hosts.
program_ticks() {
  local before after
  before="$(cpu_ticks "$1") $(host_ticks)"
  sleep "$idle"
  after="$(cpu_ticks "$1") $(host_ticks)"
  awk -v b="$before" -v a="$after" 'BEGIN { split(b, x); split(a, y); print y[1] - x[1], y[2] - x[2], y[3] - x[3] }'
}

# The same for a run of the floor of the given seconds, from its start to
# its end (the shell's own accounting of the child).
floor_ticks() {
  local before after times
  before=$(host_ticks)
  times=$( { TIMEFORMAT='%U %S'; time "$WINE" "$SCAN_FLOOR_EXE" "$1" >/dev/null; } 2>&1)
  after=$(host_ticks)
  awk -v b="$before" -v a="$after" -v t="$times" -v hz="$(getconf CLK_TCK)" 'BEGIN {
    split(b, x); split(a, y); split(t, c); print (c[1] + c[2]) * hz, y[1] - x[1], y[2] - x[2] }'
}

# CPU seconds per minute from the ticks of $idle seconds.
per_minute() {
  awk -v t="$1" -v s="$idle" -v hz="$(getconf CLK_TCK)" 'BEGIN {
    split(t, x); for (i = 1; i <= 3; ++i) printf " %10.2f", x[i] / hz * 60 / s; print "" }'
}

if ((idle > 0)); then
  echo
  echo "== idle, adapter present: CPU seconds per minute (over ${idle} s)"
  printf '%-14s %-8s %10s %10s %10s\n' "HID devices" who process wineserver winedevice
  for others in 0 4 8; do
    start_rig "$QUILLON_EXE" --restart-ms 60000 --other-devices "$others"
    expect_button 1
    devices="$((others + 1)) + Wine's"
    printf '%-14s %-8s' "$devices" program
    per_minute "$(program_ticks "$APP_PID")"
    close_program
    # The floor's own start and end cost what a run of no time costs.
    longer=$(floor_ticks "$idle")
    start_up=$(floor_ticks 0)
    printf '%-14s %-8s' "$devices" floor
    per_minute "$(awk -v l="$longer" -v s="$start_up" 'BEGIN { split(l, a); split(s, b); print a[1] - b[1], a[2] - b[2], a[3] - b[3] }')"
    stop_adapter
  done
fi
