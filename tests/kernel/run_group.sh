#!/usr/bin/env bash
# One VM run of a group of scenarios, then the checks of its results.
# Usage: run_group.sh <group> <package folder> <work folder> <checks> <program>...
# The group's scenarios are groups/<group>.sh; its checks are the suites of
# <checks> whose names begin with the group's name and "Vm".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
group=${1:?usage: run_group.sh <group> <package folder> <work folder> <checks> <program>...}
packages=$2 work=$3 checks=$4
shift 4
# Far above what a group takes on a loaded 2-core machine: a bound for a
# hung VM, not a measure.
"$here/run_vm.sh" "$packages" "$here/groups/$group.sh" "$work" 400 "$@"
QUILLON_KERNEL_RESULTS=$work/results "$checks" --gtest_filter="${group^}Vm*"
