#!/usr/bin/env bash
# One scenario of rig_scenarios.tsv, through the rig RIG names (pipes or
# stack, see rig_harness.sh): its row's steps, the function
# scenario_<steps> of the scenario files, called with the row's arguments.
# With --check, the table against those files instead: every row well
# formed and its steps defined, every scenario_ function named by a row.
# Usage: run_scenario.sh <scenario> | run_scenario.sh --check [table]
# A scenario expects what wine_harness.sh, rig_harness.sh and its steps
# expect.
set -Eeuo pipefail
# A command that ends the test through `set -e` says which it was, and in
# which functions.
trap 'echo "FAILED: [$BASH_COMMAND] ended with status $? (in ${FUNCNAME[*]-the script})" >&2' ERR
here=$(dirname "${BASH_SOURCE[0]}")
readonly TABLE=$here/rig_scenarios.tsv
readonly SCENARIO_FILES=("$here/../e2e/scenarios.sh" "$here/../e2e/cli_scenarios.sh"
  "$here/../hidstack/stack_scenarios.sh" "$here/../hidstack/station_scenarios.sh")
readonly RIGS=(pipes stack) KINDS=(- recovery longrun cli retried station)

# The rows of a table, one line of tab-separated fields each.
rows() {
  grep -v -e '^#' -e '^$' "$1"
}

# in_list <word> <words...>
in_list() {
  local word=$1
  shift
  [[ " $* " == *" $word "* ]]
}

check_table() {
  local table=$1 fields name rig problems=() function
  local -A rows_of=() named=()
  while IFS=$'\t' read -r -a fields; do
    name=${fields[0]}
    if ((${#fields[@]} < 4)); then
      problems+=("$name: a row needs a scenario, its rigs, its kind and its steps")
      continue
    fi
    [[ $name =~ ^[a-z0-9_.]+$ ]] || problems+=("$name: a scenario is named with a-z, 0-9, _ and .")
    [[ -z ${rows_of[$name]-} ]] || problems+=("$name: named by two rows")
    rows_of[$name]=1
    for rig in ${fields[1]//,/ }; do
      in_list "$rig" "${RIGS[@]}" || problems+=("$name: no rig $rig (${RIGS[*]})")
    done
    in_list "${fields[2]}" "${KINDS[@]}" || problems+=("$name: no kind ${fields[2]} (${KINDS[*]})")
    declare -F "scenario_${fields[3]}" >/dev/null || problems+=("$name: no function scenario_${fields[3]}")
    named[${fields[3]}]=1
  done < <(rows "$table")
  while read -r function; do
    [[ -n ${named[${function#scenario_}]-} ]] || problems+=("$function: no row names it")
  done < <(declare -F | awk '$3 ~ /^scenario_/ { print $3 }')
  if ((${#problems[@]})); then
    printf '%s\n' "${problems[@]}" >&2
    echo "run_scenario.sh: $table and the scenario functions disagree" >&2
    exit 1
  fi
  echo "run_scenario.sh: the ${#rows_of[@]} rows of $table and the scenario functions agree"
}

# The fields of the scenario's row, in ROW.
find_row() {
  local fields
  while IFS=$'\t' read -r -a fields; do
    if [[ ${fields[0]} == "$1" ]]; then
      ROW=("${fields[@]}")
      return 0
    fi
  done < <(rows "$TABLE")
  return 1
}

if [[ ${1-} == --check ]]; then
  for file in "${SCENARIO_FILES[@]}"; do
    # shellcheck source=/dev/null
    source "$file"
  done
  check_table "${2:-$TABLE}"
  exit
fi

readonly SCENARIO=${1:?usage: run_scenario.sh <scenario> | run_scenario.sh --check [table]}
if ! find_row "$SCENARIO"; then
  echo "run_scenario.sh: no row of $TABLE names the scenario $SCENARIO" >&2
  exit 2
fi
if [[ ,${ROW[1]}, != *,"${RIG:?the rig: pipes or stack}",* ]]; then
  echo "run_scenario.sh: the $RIG rig does not run $SCENARIO (its row says ${ROW[1]})" >&2
  exit 2
fi
rm -rf "${ARTEFACTS:?}"  # only this run's screenshots and record
source "$here/wine_harness.sh"
source "$here/rig_harness.sh"
source "$here/rig_checks.sh"
for file in "${SCENARIO_FILES[@]}"; do
  # shellcheck source=/dev/null
  source "$file"
done
"scenario_${ROW[3]}" "${ROW[@]:4}"
echo "$SCENARIO: as expected"
