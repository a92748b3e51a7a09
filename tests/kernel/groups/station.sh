# shellcheck shell=sh
# quillon-cli station with several adapters on the bus at once: each a
# configfs gadget with the kernel's HID function on a dummy UDC of its own
# (dummy_udc.K is port K+1-1), made and served by quillon-hidg-adapter.

# Three controllers instead of the one the other groups use (no gadget is
# bound yet), and the configfs HID function; the notes go with the first
# scenario.
set_up_controllers() {
  { rmmod dummy_hcd && modprobe dummy_hcd num=3; } || echo "vm: cannot load dummy_hcd num=3" >>"$DIR/notes.txt"
  for module in libcomposite usb_f_hid; do
    modprobe "$module" || echo "vm: cannot load $module" >>"$DIR/notes.txt"
  done
  mount -t configfs none /sys/kernel/config || echo "vm: no configfs" >>"$DIR/notes.txt"
}

# The adapter in slot K, its record in the scenario's adapter-K folder;
# the other options are quillon-sim-adapter's.
start_slot() {
  slot=$1
  shift
  mkdir -p "$DIR/adapter-$slot"
  quillon-hidg-adapter --slot "$slot" --save-to "$DIR/adapter-$slot" "$@" \
    2>>"$DIR/adapter-$slot.err" &
  eval "SLOT_PID_$slot=\$!"
}

stop_slot() {
  eval "slot_pid=\$SLOT_PID_$1"
  # shellcheck disable=SC2154 # set by the eval above
  stop_program "$slot_pid"
  echo $? >"$DIR/adapter-$1.status"
}

# Until the station's output has a line with this text; noted when it
# does not come.
wait_for_output() {
  tries=1200
  while [ $tries -gt 0 ]; do
    grep -q "$1" /tmp/cli.out 2>/dev/null && return 0
    usleep 50000
    tries=$((tries - 1))
  done
  echo "vm: no \"$1\" from the station" >>"$DIR/notes.txt"
  return 1
}

# The station in the background, as run_cli runs a program; finish_cli
# waits for it and keeps what it left.
start_cli() {
  began=$(uptime_ms)
  timeout -s KILL 120 quillon-cli "$@" >/tmp/cli.out 2>/tmp/cli.err &
  CLI_PID=$!
}

finish_cli() {
  wait "$CLI_PID"
  echo $? >"$DIR/cli.status"
  echo $(($(uptime_ms) - began)) >"$DIR/cli.ms"
  mv /tmp/cli.out /tmp/cli.err "$DIR/"
}

# Three at once: one is updated, one pulled out before report 300, one
# stores report 100 wrong and so answers a wrong checksum.
scenario three_at_once
set_up_controllers
start_slot 0
start_slot 1 --vanish-at 300
start_slot 2 --corrupt-report 100
mkdir -p "$DIR/records"
run_cli station --json --count 3 --record "$DIR/records"
for slot in 0 1 2; do stop_slot $slot; done
end_scenario

# Back in normal mode after its reset, on the same port: left alone for
# the four seconds the station goes on watching.
scenario left_alone_after_reset
start_slot 0 --normal-product 1845
run_cli station --json --idle 4
stop_slot 0
end_scenario

# Updated, unplugged once the station has said so, plugged in again once
# the station says the port is free: updated again.
scenario plugged_in_again
start_slot 0
start_cli station --json --count 2
wait_for_output '"event":"ended"'
stop_slot 0
mv "$DIR/adapter-0" "$DIR/adapter-0-first"
wait_for_output '"event":"freed"'
start_slot 0
finish_cli
stop_slot 0
end_scenario

# Only port 2-1 is served: the adapter on 1-1 gets nothing.
scenario other_port_left_alone
start_slot 0
start_slot 1
run_cli station --json --port 2-1 --count 1
for slot in 0 1; do stop_slot $slot; done
end_scenario
