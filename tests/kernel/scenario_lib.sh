# shellcheck shell=sh
# What the groups' scenarios do inside the VM (busybox sh): each scenario
# has a folder in /out with the adapter's record, the host side's setup
# packets from usbmon, the kernel's log, and quillon-cli's output, status
# and running time. Every wait is on readiness, with a bound against hangs.

# 1A34:F516 and the like, as HID_ID shows them: 0003:00001A34:0000F516.
hid_id() { echo "0003:0000${1%%:*}:0000${1##*:}"; }

# The hidraw node of a HID device with this identity, once the kernel has
# made it; nothing after `limit` seconds.
wait_for_node() {
  id=$(hid_id "$1") limit=${2:-20}
  tries=$((limit * 20))
  while [ $tries -gt 0 ]; do
    for uevent in /sys/class/hidraw/hidraw*/device/uevent; do
      [ -f "$uevent" ] || continue
      if grep -q "^HID_ID=$id\$" "$uevent"; then
        node=/dev/$(basename "$(dirname "$(dirname "$uevent")")")
        [ -c "$node" ] && { echo "$node"; return 0; }
      fi
    done
    usleep 50000
    tries=$((tries - 1))
  done
  return 1
}

# Until no HID device is left on the bus, so that the next scenario starts
# on an empty one.
wait_for_empty_bus() {
  tries=400
  while [ $tries -gt 0 ]; do
    set -- /sys/class/hidraw/hidraw*
    [ -e "$1" ] || return 0
    usleep 50000
    tries=$((tries - 1))
  done
  echo "vm: a HID device stayed on the bus" >>"$DIR/notes.txt"
}

scenario() {
  NAME=$1
  DIR=/out/$NAME
  mkdir -p "$DIR/adapter"
  wait_for_empty_bus
  dmesg -c >/dev/null
  USBMON_PID=
  # A figure is taken without the capture: it writes every transfer to the
  # results share while the update runs, which no user's machine does.
  [ -n "${NO_USBMON:-}" ] && return
  cat /sys/kernel/debug/usb/usbmon/0u >"$DIR/usbmon.txt" &
  USBMON_PID=$!
}

# The simulated adapter on the bus, with quillon-gadget-adapter's options.
start_adapter() {
  quillon-gadget-adapter --save-to "$DIR/adapter" "$@" 2>"$DIR/adapter.err" &
  ADAPTER_PID=$!
}

# Milliseconds since boot, to 10 ms ("12.08": the hundredths without their
# leading zero, which would make them octal).
uptime_ms() {
  read -r up _ </proc/uptime
  hundredths=${up#*.}
  echo $((${up%.*} * 1000 + 10 * ${hundredths#0}))
}

# quillon-cli with these arguments: cli.out, cli.err, cli.status, cli.ms.
# Its output goes to the VM's memory first: under TCG a write through the
# results share takes milliseconds, and the progress lines are written while
# the update runs.
run_cli() {
  began=$(uptime_ms)
  timeout -s KILL 120 quillon-cli "$@" >/tmp/cli.out 2>/tmp/cli.err
  echo $? >"$DIR/cli.status"
  echo $(($(uptime_ms) - began)) >"$DIR/cli.ms"
  mv /tmp/cli.out /tmp/cli.err "$DIR/"
}

# Stops a program, given 10 s to end by itself; one that does not is
# noted, with where its threads wait, and killed.
stop_program() {
  pid=$1
  kill -TERM "$pid" 2>/dev/null
  tries=200
  while [ $tries -gt 0 ] && [ -d "/proc/$pid" ] && ! grep -q '^State:.*Z' "/proc/$pid/status"; do
    usleep 50000
    tries=$((tries - 1))
  done
  if [ $tries -eq 0 ]; then
    for task in /proc/"$pid"/task/*; do
      echo "vm: $pid did not stop: $(cat "$task/comm") waits in $(cat "$task/wchan")" >>"$DIR/notes.txt"
    done
    kill -KILL "$pid"
  fi
  wait "$pid"
}

end_scenario() {
  if [ -n "${ADAPTER_PID:-}" ]; then
    stop_program "$ADAPTER_PID"
    echo $? >"$DIR/adapter.status"
  fi
  ADAPTER_PID=
  wait_for_empty_bus
  if [ -n "$USBMON_PID" ]; then
    kill "$USBMON_PID"
    wait "$USBMON_PID" 2>/dev/null
  fi
  dmesg >"$DIR/dmesg.txt"
  sync
}

# Debian's own udevd with its rules and the project's, settled.
start_udevd() {
  /lib/systemd/systemd-udevd --daemon 2>/tmp/udevd.err
  udevadm trigger --action=add
  udevadm settle --timeout=60
}

# What udev made of the adapter's hidraw node and of its USB device, once
# the events of its plug-in are handled: udev-hidraw.txt, udev-usb.txt.
record_udev() {
  node=$1
  udevadm settle --timeout=60
  udevadm info --query=property --name="$node" >"$DIR/udev-hidraw.txt"
  usb=$(readlink -f "/sys/class/hidraw/${node#/dev/}/device/../..")
  udevadm info --query=property --path="$usb" >"$DIR/udev-usb.txt"
}
