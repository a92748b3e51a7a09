#!/usr/bin/env bash
# Figures through Wine's own HID stack, each beside a floor that does only
# what the stack must do:
#   update  one update, by the simulated adapter's clock from the first
#           report it takes to the last: Quillon.exe (the button pressed by
#           uidriver) and quillon-stack-update-floor (the same 593 reports
#           and 3 answers through the same kind of handle), alternately
#   paced   the same on an adapter paced like a full-speed USB device (each
#           output report completes at the end of the 1 ms frame it reached
#           the bus in, an answer comes in the frame after its request), as
#           a share of the 593 ms the 593 reports take at one per frame;
#           then, from the adapter's record of each report's way
#           (pacing_analysis.awk), when the reports reached the bus and the
#           adapter, how late their completions were, and where the frames
#           went
#   cpu     the CPU time (user and system) one update costs, by the
#           simulated adapter's clock from the first report it takes to the
#           last: the program's process beside the floor's, and Wine's
#           server meanwhile, alternately, also net of what the server
#           spends at a steady rate while nothing runs but the session and
#           the adapter (measured before each floor's reports); and the
#           program's from just before the press to its message box. No
#           other program of the session runs meanwhile: the press and the
#           wait for the message box are one uidriver, started before, that
#           the system wakes when the program makes a window
#   idle    CPU seconds per minute with the adapter present and the button
#           enabled: Quillon.exe beside quillon-stack-scan-floor (one
#           scanner cycle's calls, at the same pace), and Wine's server and
#           device host meanwhile; with 0, 4 and 8 more HID devices of
#           another identity
# Usage: bench/hidstack/stack_benchmark.sh [build dir (default build/windows-x64)]
#        [update rounds (default 5)] [idle seconds (default 30)]
#        [paced rounds (default 10)] [cpu rounds (default 20)]   (0 skips a part)
# Runs in a Wine session of its own (Xvfb and a throwaway prefix with the bus).
# The 32-bit program's figures: the 64-bit build dir (the bus and the
# simulated adapter are 64-bit) with WINE_ARCH=x86, WINE_VISIBLE_FOLDERS
# naming the source tree, and QUILLON_EXE, UPDATE_FLOOR_EXE and
# SCAN_FLOOR_EXE from build/windows-x86. Its CPU times are those of qemu's
# user-mode emulator running the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/windows-x64}" && pwd)
rounds=${2:-5}
idle=${3:-30}
paced=${4:-10}
cpu_rounds=${5:-20}

# A 32-bit session keeps its desktop with it.
export UIDRIVER_EXE=$build/tests/wine/uidriver.exe
if [[ -z ${WINE_SESSION-} ]]; then
  # One session per architecture of the program (WINE_ARCH, as
  # wine_session.sh takes it), so that both can run at once.
  session=$build/stack-benchmark-session${WINE_ARCH:+-$WINE_ARCH}
  "$root/tests/wine/stack_session.sh" start "$session" "$build/sim/vhid" "$build/sim/vhid/driver"
  trap '"$root/tests/wine/stack_session.sh" stop "$session"' EXIT
  WINE_SESSION=$session "$0" "$build" "$rounds" "$idle" "$paced" "$cpu_rounds"
  exit
fi

export ARTEFACTS=$build/stack-benchmark${WINE_ARCH:+-$WINE_ARCH}
# The program and the floors may be given (another architecture's, run by
# the session's loader of the programs under test).
export QUILLON_EXE=${QUILLON_EXE:-$build/app/Quillon.exe}
export SIM_EXE=$build/sim/vhid/quillon-stack-adapter.exe
export SIM_CONTROL_EXE=$build/tests/e2e/quillon-sim-control.exe
export RIG_CHECK_EXE=$build/tests/e2e/quillon-rig-check.exe
UPDATE_FLOOR_EXE=${UPDATE_FLOOR_EXE:-$build/bench/hidstack/quillon-stack-update-floor.exe}
SCAN_FLOOR_EXE=${SCAN_FLOOR_EXE:-$build/bench/hidstack/quillon-stack-scan-floor.exe}
SCENARIO=benchmark
source "$root/tests/wine/wine_harness.sh"
RIG=stack
source "$root/tests/wine/rig_harness.sh"

adapter_time_us() {
  sed -n 's/^first-to-last-report-us //p' "$SAVE/timing.txt"
}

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
  times=$( { TIMEFORMAT='%U %S'; time "$PROGRAM_WINE" "$SCAN_FLOOR_EXE" "$1" >/dev/null; } 2>&1)
  after=$(host_ticks)
  awk -v b="$before" -v a="$after" -v t="$times" -v hz="$(getconf CLK_TCK)" 'BEGIN {
    split(b, x); split(a, y); split(t, c); print (c[1] + c[2]) * hz, y[1] - x[1], y[2] - x[2] }'
}

# Median, quartiles and extremes of the numbers on standard input, one a
# line, each divided by $1 and printed with format $2.
summary() {
  sort -g | awk -v d="$1" -v f="$2" '{ v[NR] = $1 / d }
    function at(q,  i) { i = 1 + q * (NR - 1); return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
    END { printf "median " f "  quartiles " f " to " f "  range " f " to " f "  (%d rounds)\n",
      at(0.5), at(0.25), at(0.75), v[1], v[NR], NR }'
}

# One update by the program, then one by the floor, with these adapter
# options; their times go to $program_times and $floor_times, and with
# $ways set, the adapter's record of the reports' way to
# $ways/program-<n>.txt and $ways/floor-<n>.txt.
update_pair() {
  start_rig "$QUILLON_EXE" --restart-ms 60000 "$@"
  press_update
  wait_window OK 30 "the update did not succeed (see $ARTEFACTS)"
  ui answer OK ok
  close_program
  stop_adapter
  program_times+=("$(adapter_time_us)")
  [[ -z ${ways-} ]] || cp "$SAVE/pacing.txt" "$ways/program-${#program_times[@]}.txt"

  start_adapter --restart-ms 60000 "$@"
  "$PROGRAM_WINE" "$UPDATE_FLOOR_EXE" || fail "the floor program failed"
  stop_adapter
  floor_times+=("$(adapter_time_us)")
  [[ -z ${ways-} ]] || cp "$SAVE/pacing.txt" "$ways/floor-${#floor_times[@]}.txt"
}

if ((rounds > 0)); then
  echo "== one update, first report to last (ms)"
  program_times=()
  floor_times=()
  printf '%-6s %12s %12s\n' round program floor
  for round in $(seq "$rounds"); do
    update_pair
    awk -v r="$round" -v p="${program_times[-1]}" -v f="${floor_times[-1]}" \
      'BEGIN { printf "%-6s %12.1f %12.1f\n", r, p / 1000, f / 1000 }'
  done
  echo "program: $(printf '%s\n' "${program_times[@]}" | summary 1000 %.1f)"
  echo "floor:   $(printf '%s\n' "${floor_times[@]}" | summary 1000 %.1f)"
fi

# The 593 reports of an update, one per 1 ms frame.
readonly PACED_FLOOR_US=593000

if ((paced > 0)); then
  echo
  echo "== one update paced like full-speed USB, first report to last / 593 ms"
  program_times=()
  floor_times=()
  ways=$ARTEFACTS/paced-ways
  rm -rf "$ways"
  mkdir -p "$ways"
  printf '%-6s %12s %12s\n' round program floor
  for round in $(seq "$paced"); do
    update_pair --usb-poll-ms 1
    awk -v r="$round" -v p="${program_times[-1]}" -v f="${floor_times[-1]}" -v d="$PACED_FLOOR_US" \
      'BEGIN { printf "%-6s %12.3f %12.3f\n", r, p / d, f / d }'
  done
  echo "program: $(printf '%s\n' "${program_times[@]}" | summary "$PACED_FLOOR_US" %.3f)"
  echo "floor:   $(printf '%s\n' "${floor_times[@]}" | summary "$PACED_FLOOR_US" %.3f)"
  for who in program floor; do
    echo
    awk -v title="$who" -f "$root/bench/hidstack/pacing_analysis.awk" "$ways/$who"-*.txt
  done
  unset ways
fi

# The CPU time of a process and of wineserver is read on the Linux side, at
# SAMPLE_US intervals, by cpu-sampler (built here from its source), and
# looked up at the adapter's first report and its last: the adapter records
# both by its steady clock, which is Wine's performance counter, which
# follows CLOCK_MONOTONIC_RAW, the sampler's clock.
readonly SAMPLER=$ARTEFACTS/cpu-sampler
readonly SAMPLES=$ARTEFACTS/cpu-samples.txt
readonly SAMPLE_US=1000
SAMPLER_PID=

build_sampler() {
  local source=$root/bench/hidstack/cpu_sampler.cpp
  [[ $SAMPLER -nt $source ]] || "${CXX:-c++}" -std=c++20 -O2 -o "$SAMPLER" "$source" ||
    fail "the CPU sampler could not be built"
}

# Samples process $1 and the server until stop_sampler.
start_sampler() {
  local server
  server=$(prefix_pids wineserver | paste -sd, -)
  "$SAMPLER" "$SAMPLE_US" "$1" "${server:--}" >"$SAMPLES" &
  SAMPLER_PID=$!
  # Its first readings come before what is measured.
  sleep 0.1
}

stop_sampler() {
  kill -TERM "$SAMPLER_PID"
  wait "$SAMPLER_PID" || fail "the CPU sampler failed"
  SAMPLER_PID=
}

# In nanoseconds, "<process> <server> <time>": the CPU time of the sampled
# process and of the server from the adapter's first report of the update to
# its last, and the time between; then "<process> <server>" over the whole
# sampling, and "<server> <time>" from the first reading to the first report.
sampled_cpu() {
  local first last
  first=$(sed -n 's/^first-report-at-ns //p' "$SAVE/timing.txt")
  last=$(sed -n 's/^last-report-at-ns //p' "$SAVE/timing.txt")
  [[ -n $first && -n $last ]] || fail "the adapter recorded no report times"
  awk -v first="$first" -v last="$last" '
    { t[NR] = $1; p[NR] = $2; s[NR] = $3 }
    # The reading at time x, linear between the two around it.
    function at(v, x,   i) {
      for (i = 1; i < NR; ++i)
        if (t[i] <= x && x <= t[i + 1]) return v[i] + (v[i + 1] - v[i]) * (x - t[i]) / (t[i + 1] - t[i])
      outside = 1
    }
    END {
      reports = sprintf("%.0f %.0f %.0f", at(p, last) - at(p, first), at(s, last) - at(s, first), last - first)
      before = sprintf("%.0f %.0f", at(s, first) - s[1], first - t[1])
      if (outside) exit 1
      printf "%s %.0f %.0f %s\n", reports, p[NR] - p[1], s[NR] - s[1], before
    }' "$SAMPLES" ||
    fail "the adapter's first or last report lies outside the sampled time (see $SAMPLES)"
}

# A uidriver that looked for the message box while the program works would
# cost the server as much as a part of the update: the one that presses
# waits without looking.
press_until_done() {
  ui_wait "the update's message box (see $ARTEFACTS)" 30 click-wait "$MAIN" "$UPDATE_BUTTON" OK
}

# The program's CPU time and the server's over the adapter's reports, then
# from just before the press to its message box, in $measured.
program_update_cpu() {
  start_rig "$QUILLON_EXE" --restart-ms 60000
  expect_button 1
  # What the window does as it starts is over by then.
  sleep 2
  start_sampler "$APP_PID"
  press_until_done
  stop_sampler
  ui answer OK ok
  close_program
  stop_adapter
  measured=$(sampled_cpu)
}

floor_reports() {
  local line
  echo >&"${FLOOR[1]}"
  read -r line <&"${FLOOR[0]}" || true
  [[ $line == done* ]] || fail "the floor program failed"
}

# The floor's CPU time and the server's over the adapter's reports, in
# $measured.
floor_update_cpu() {
  start_adapter --restart-ms 60000
  local line
  coproc FLOOR { exec "$PROGRAM_WINE" "$UPDATE_FLOOR_EXE" --paused; }
  # shellcheck disable=SC2153 # set by coproc
  local floor_pid=$FLOOR_PID
  read -r line <&"${FLOOR[0]}" || true
  [[ $line == ready* ]] || fail "the floor program did not start"
  start_sampler "$floor_pid"
  # The server's steady rate, while the floor waits for its line.
  sleep "$STEADY_S"
  floor_reports
  stop_sampler
  echo >&"${FLOOR[1]}"
  wait "$floor_pid" || fail "the floor program failed"
  stop_adapter
  measured=$(sampled_cpu)
}

# How long the server's steady rate is measured before the floor's reports.
readonly STEADY_S=0.5

# net <server ns> <interval ns> <steady server ns> <steady ns>: the server's
# CPU time less what its steady rate makes of the interval.
net() {
  awk -v s="$1" -v t="$2" -v q="$3" -v r="$4" 'BEGIN { printf "%.0f\n", s - q / r * t }'
}

# ratio <numerator...> / <denominator...>: the sums' quotient.
ratio() {
  awk -v all="$*" 'BEGIN { n = split(all, v); for (i = 1; v[i] != "/"; ++i) a += v[i]
    for (++i; i <= n; ++i) b += v[i]; print a / b }'
}

if ((cpu_rounds > 0)); then
  build_sampler
  echo
  echo "== CPU milliseconds per update (user + system), program beside floor, alternately:"
  echo "   each process, and Wine's server meanwhile, from the adapter's first report to its last"
  echo "   (net: less the server's steady rate over that time, measured before the floor's reports);"
  echo "   then the program from just before the press to its message box (what a press costs)"
  printf '%-6s %9s %9s %7s %9s %9s %7s %7s %8s %9s %7s | %9s %9s %8s %9s\n' round program server \
    ms floor server ms steady ratio "(+server)" "(+net)" press server ratio "(+server)"
  process_ratios=() total_ratios=() net_ratios=() press_ratios=() press_total_ratios=()
  program_ns=() floor_ns=() press_ns=() program_server_ns=() floor_server_ns=() steady_rates=()
  program_interval_ns=() floor_interval_ns=()
  for round in $(seq "$cpu_rounds"); do
    program_update_cpu
    read -r program server program_interval press press_server _ _ <<<"$measured"
    floor_update_cpu
    read -r floor floor_server floor_interval _ _ steady steady_time <<<"$measured"
    program_net=$(net "$server" "$program_interval" "$steady" "$steady_time")
    floor_net=$(net "$floor_server" "$floor_interval" "$steady" "$steady_time")
    process_ratios+=("$(ratio "$program" / "$floor")")
    total_ratios+=("$(ratio "$program" "$server" / "$floor" "$floor_server")")
    net_ratios+=("$(ratio "$program" "$program_net" / "$floor" "$floor_net")")
    press_ratios+=("$(ratio "$press" / "$floor")")
    press_total_ratios+=("$(ratio "$press" "$press_server" / "$floor" "$floor_server")")
    program_ns+=("$program") floor_ns+=("$floor") press_ns+=("$press")
    program_server_ns+=("$server") floor_server_ns+=("$floor_server")
    program_interval_ns+=("$program_interval") floor_interval_ns+=("$floor_interval")
    steady_rates+=("$(ratio "$steady" / "$steady_time")")
    awk -v r="$round" -v p="$program" -v s="$server" -v pi="$program_interval" -v f="$floor" \
      -v t="$floor_server" -v fi="$floor_interval" -v st="${steady_rates[-1]}" -v pn="$program_net" \
      -v fn="$floor_net" -v q="$press" -v qs="$press_server" \
      'BEGIN { printf "%-6s %9.2f %9.2f %7.0f %9.2f %9.2f %7.0f %7.1f %8.2f %9.2f %7.2f | %9.2f %9.2f %8.2f %9.2f\n",
        r, p / 1e6, s / 1e6, pi / 1e6, f / 1e6, t / 1e6, fi / 1e6, st * 1000, p / f, (p + s) / (f + t),
        (p + pn) / (f + fn), q / 1e6, qs / 1e6, q / f, (q + qs) / (f + t) }'
  done
  echo "(ms: the time from the first report to the last; steady: the server's steady rate, ms per s)"
  echo "first report to last:"
  echo "  program (ms):                          $(printf '%s\n' "${program_ns[@]}" | summary 1e6 %.2f)"
  echo "  floor (ms):                            $(printf '%s\n' "${floor_ns[@]}" | summary 1e6 %.2f)"
  echo "  server meanwhile, program (ms):        $(printf '%s\n' "${program_server_ns[@]}" | summary 1e6 %.2f)"
  echo "  server meanwhile, floor (ms):          $(printf '%s\n' "${floor_server_ns[@]}" | summary 1e6 %.2f)"
  echo "  time, program (ms):                    $(printf '%s\n' "${program_interval_ns[@]}" | summary 1e6 %.1f)"
  echo "  time, floor (ms):                      $(printf '%s\n' "${floor_interval_ns[@]}" | summary 1e6 %.1f)"
  echo "  server's steady rate (ms per s):       $(printf '%s\n' "${steady_rates[@]}" | summary 1e-3 %.1f)"
  echo "  program / floor:                       $(printf '%s\n' "${process_ratios[@]}" | summary 1 %.3f)"
  echo "  program and server / floor and server: $(printf '%s\n' "${total_ratios[@]}" | summary 1 %.3f)"
  echo "  the same, net of the steady rate:      $(printf '%s\n' "${net_ratios[@]}" | summary 1 %.3f)"
  echo "press to message box, beside the floor's reports:"
  echo "  program (ms):                          $(printf '%s\n' "${press_ns[@]}" | summary 1e6 %.2f)"
  echo "  program / floor:                       $(printf '%s\n' "${press_ratios[@]}" | summary 1 %.2f)"
  echo "  program and server / floor and server: $(printf '%s\n' "${press_total_ratios[@]}" | summary 1 %.2f)"
fi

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
