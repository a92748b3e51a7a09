# shellcheck shell=sh
# What the engine decides from the adapter's identity, list and info, and no
# adapter at all.

# The default identity with one byte changed: the version, the product
# code, the match block, the lock byte.
for case in no_update_needed:5A014410515549 different_product:5A004411515549 \
            other_match_block:5A004410515549; do
  name=${case%%:*} start=${case#*:}
  block=4C4C4F4E31
  [ "$name" = other_match_block ] && block=4C4C4F4E32
  scenario "$name"
  start_adapter --identity "${start}${block}11223300"
  run_cli update --verbose
  end_scenario
done

scenario locked
start_adapter --identity 5A0044105155494C4C4F4E31112233FF
run_cli update --verbose
end_scenario

scenario no_adapter
run_cli update --wait 1
end_scenario

scenario list
start_adapter
wait_for_node 1A34:F516 >/dev/null
run_cli list
end_scenario

scenario list_normal_mode_json
start_adapter --start normal --normal-product 1845
wait_for_node 0079:1845 >/dev/null
run_cli list --json
end_scenario

scenario info
start_adapter
wait_for_node 1A34:F516 >/dev/null
run_cli info
end_scenario

scenario info_json
start_adapter
wait_for_node 1A34:F516 >/dev/null
run_cli info --json
end_scenario

scenario info_never_answers
start_adapter --never-answer
wait_for_node 1A34:F516 >/dev/null
run_cli info
end_scenario
