# shellcheck shell=sh
# Whole updates through the real stack, each from a freshly plugged adapter.

scenario update
start_adapter
run_cli update --verbose
end_scenario

scenario json
start_adapter
run_cli update --json
end_scenario

# Asked to restart with the three string requests through usbfs while
# usbhid holds the interface; back under the update-mode identity.
scenario normal_mode
start_adapter --start normal --normal-product 1845
run_cli update --verbose
end_scenario

# One report and 70 reports no command asked for, sent as the last write
# but one is taken: the query that follows must not read them as its
# answer. One open file holds at most 63 of them.
scenario unasked_report
start_adapter --unasked-after 589
run_cli update --verbose
end_scenario

scenario full_queue
start_adapter --unasked-after 589 --unasked-count 70
run_cli update --verbose
end_scenario

# An adapter whose endpoints are polled every 64 ms, far longer than the
# 20 ms a handle that cannot tell waits for quiet input: the report it
# sends unasked after answering the first checksum query leaves a whole
# interval after that answer, while the second query, the one whose answer
# counts, waits for quiet input.
scenario slow_poll_unasked
start_adapter --poll-interval-ms 64 --unasked-after 591
node=$(wait_for_node 1A34:F516) || echo "vm: no node" >>"$DIR/notes.txt"
interval=$(cat "/sys/class/hidraw/${node#/dev/}/device/../ep_81/interval")
[ "$interval" = 64ms ] || echo "vm: the kernel polls ep_81 every $interval" >>"$DIR/notes.txt"
run_cli update --verbose
end_scenario

# Plugged in again while another program holds the old node: the kernel
# gives the new device the next hidraw number.
scenario replugged_while_held
start_adapter
node=$(wait_for_node 1A34:F516) || echo "vm: no node" >>"$DIR/notes.txt"
exec 3<"$node"
stop_program "$ADAPTER_PID"
start_adapter
run_cli update --verbose
exec 3<&-
end_scenario
