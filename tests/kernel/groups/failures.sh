# shellcheck shell=sh
# Updates that fail, each with what the real stack makes of the fault.

# Pulled out before report 300 is taken.
scenario pulled_out
start_adapter --vanish-at 300
run_cli update --json
end_scenario

scenario never_answers
start_adapter --never-answer
run_cli update --verbose
end_scenario

# Report 100 is never taken: usbhid's own limit ends the write.
scenario stops_taking_reports
start_adapter --stop-taking-at 100
run_cli update --verbose
end_scenario

# Input reports the descriptor declares shorter or longer than 64 bytes:
# the kernel hands them at that length.
for length in 12 10 100; do
  scenario input_of_$length
  start_adapter --input-length $length
  run_cli update --verbose
  end_scenario
done

# The reset's write, and begin-programming's, stalled by the adapter.
scenario reset_stalls
start_adapter --fail-write 593
run_cli update --verbose
end_scenario

scenario begin_programming_stalls
start_adapter --fail-write 2
run_cli update --verbose
end_scenario

# Pulled out before report 300 is taken and plugged in again a second
# later, in update mode with its flash as it was left: the next update
# mends it.
scenario pulled_out_and_back
start_adapter --vanish-at 300 --back-after-ms 1000
run_cli update --verbose
mv "$DIR/cli.out" "$DIR/first.out"
run_cli update --verbose
end_scenario
