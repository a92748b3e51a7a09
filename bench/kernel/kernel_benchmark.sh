#!/usr/bin/env bash
# The figure through Debian's kernel: one update through dummy_hcd, with the
# kernel's own 1 ms frames, by the adapter's clock from the first report it
# takes to the last: quillon-cli update and quillon-hidraw-update-floor (the
# same 593 reports and 3 answers through the same hidraw node), alternately,
# each with a freshly plugged adapter, in one VM, without the scenarios'
# usbmon capture.
# Usage: bench/kernel/kernel_benchmark.sh [build dir (default build/linux)] [rounds (default 10)]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/linux}" && pwd)
rounds=${2:-10}
work=$build/bench/kernel/benchmark
mkdir -p "$work"

group=$work/benchmark-group.sh
{
  echo "NO_USBMON=1"
  echo "for round in \$(seq $rounds); do"
  cat <<'ROUND'
  scenario tool_$round
  start_adapter --restart-ms 60000
  run_cli update
  end_scenario
  scenario floor_$round
  start_adapter --restart-ms 60000
  node=$(wait_for_node 1A34:F516)
  quillon-hidraw-update-floor "$node" >"$DIR/floor.out" 2>&1
  echo $? >"$DIR/floor.status"
  end_scenario
done
ROUND
} >"$group"
"$root/tests/kernel/run_vm.sh" "$root/build/kernel" "$group" "$work/vm" $((60 + 30 * rounds)) \
  "$build/cli/quillon-cli" "$build/sim/gadget/quillon-gadget-adapter" \
  "$build/bench/kernel/quillon-hidraw-update-floor"

results=$work/vm/results
milliseconds() { sed -n 's/^first-to-last-report-us //p' "$1/adapter/timing.txt" | awk '{ printf "%.1f", $1 / 1000 }'; }
median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "== one update through dummy_hcd, first report to last (ms)"
printf '%-6s %12s %12s\n' round quillon-cli floor
tool=() floor=()
for round in $(seq "$rounds"); do
  [[ $(cat "$results/tool_$round/cli.status") == 0 ]] || { echo "round $round: the update failed" >&2; exit 1; }
  [[ $(cat "$results/floor_$round/floor.status") == 0 ]] || { echo "round $round: the floor failed" >&2; exit 1; }
  tool+=("$(milliseconds "$results/tool_$round")")
  floor+=("$(milliseconds "$results/floor_$round")")
  printf '%-6s %12s %12s\n' "$round" "${tool[-1]}" "${floor[-1]}"
done
tool_median=$(printf '%s\n' "${tool[@]}" | median)
floor_median=$(printf '%s\n' "${floor[@]}" | median)
printf '%-6s %12s %12s\n' median "$tool_median" "$floor_median"
awk -v t="$tool_median" -v f="$floor_median" 'BEGIN { printf "quillon-cli / floor: %.3f (goal: at most 1.05)\n", t / f }'
