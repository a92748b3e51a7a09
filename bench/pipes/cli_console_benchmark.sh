#!/usr/bin/env bash
# What a console costs quillon-cli.exe's update. Each round times, by the
# simulated adapter's clock from the first report it takes to the last, one
# update on a console of its own (quillon-console-driver's, the progress bar
# drawn) and one with the output sent to a file (progress lines), on the
# named-pipe rig, and prints both, their medians and the ratio, for the
# 64-bit program and then the 32-bit one.
# Usage: bench/pipes/cli_console_benchmark.sh [64-bit build (default build/windows-x64)]
#          [32-bit build (default build/windows-x86)] [rounds (default 5)]
# Each architecture runs in a Wine session of its own (Xvfb and a throwaway
# prefix); the helper programs are the 64-bit build's.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
x64=$(cd "${1:-$root/build/windows-x64}" && pwd)
x86=$(cd "${2:-$root/build/windows-x86}" && pwd)
rounds=${3:-5}

if [[ -z ${WINE_SESSION-} ]]; then
  echo "load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
  for arch in x64 x86; do
    WINE_ARCH=$arch UIDRIVER_EXE=$x64/tests/wine/uidriver.exe WINE_VISIBLE_FOLDERS="$root:$x64:$x86" \
      BENCH_ARCH=$arch "$root/tests/wine/wine_session.sh" run "$x64/cli-console-benchmark-session.$arch" \
      "$0" "$x64" "$x86" "$rounds"
  done
  echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
  exit
fi

if [[ $BENCH_ARCH == x64 ]]; then programs=$x64; else programs=$x86; fi
export ARTEFACTS=$x64/cli-console-benchmark.$BENCH_ARCH
export UIDRIVER_EXE=$x64/tests/wine/uidriver.exe
export SIM_EXE=$x64/sim/pipes/quillon-sim-adapter.exe
export SIM_CONTROL_EXE=$x64/tests/e2e/quillon-sim-control.exe
export RIG_CHECK_EXE=$x64/tests/e2e/quillon-rig-check.exe
export RIG_DLLS=$programs/tests/e2e
readonly CLI=$programs/cli/quillon-cli.exe
readonly CONSOLE_DRIVER=$x64/tests/e2e/quillon-console-driver.exe
source "$root/tests/wine/wine_harness.sh"
RIG=pipes
source "$root/tests/wine/rig_harness.sh"

# update_once <console|file>: one update, the adapter's time appended to
# the times of that kind.
console_times=()
file_times=()
update_once() {
  start_adapter --restart-ms 60000
  install_rig_dlls
  local status=0
  if [[ $1 == console ]]; then
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;hid,setupapi=n" "$WINE" "$CONSOLE_DRIVER" \
      -- "Z:${CLI//\//\\}" update --wait 30 </dev/null >"$ARTEFACTS/console.out" 2>&1 || status=$?
    grep -q '^exit status: 0' "$ARTEFACTS/console.out" || status=1
  else
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;hid,setupapi=n" "$PROGRAM_WINE" "$CLI" update --wait 30 \
      </dev/null >"$ARTEFACTS/file.out" 2>&1 || status=$?
  fi
  stop_adapter
  ((status == 0)) || fail "the $1 update failed (see $ARTEFACTS)"
  if [[ $1 == console ]]; then console_times+=("$(adapter_time_us)"); else file_times+=("$(adapter_time_us)"); fi
}

echo "quillon-cli.exe, $BENCH_ARCH"
printf '%-6s %12s %12s\n' round console_ms file_ms
for round in $(seq "$rounds"); do
  update_once console
  update_once file
  awk -v r="$round" -v c="${console_times[-1]}" -v f="${file_times[-1]}" \
    'BEGIN { printf "%-6s %12.1f %12.1f\n", r, c / 1000, f / 1000 }'
done
console=$(printf '%s\n' "${console_times[@]}" | median)
file=$(printf '%s\n' "${file_times[@]}" | median)
awk -v c="$console" -v f="$file" \
  'BEGIN { printf "median %12.1f %12.1f\nconsole / file: %.2f\n", c / 1000, f / 1000, c / f }'
