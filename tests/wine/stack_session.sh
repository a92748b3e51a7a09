#!/usr/bin/env bash
# A Wine session whose prefix has the virtual HID bus installed: the display
# and prefix of wine_session.sh, then the bus, installed once the session
# that made the prefix has ended (a driver installed during that one starts
# only in the next).
#   stack_session.sh start <dir> <folder of quillon-vhid-install.exe> <folder of the drivers and INF>
#   stack_session.sh stop <dir>
set -euo pipefail
wine_session=$(dirname "$0")/wine_session.sh

windows_path() {
  local path
  path=$(cd "$1" && pwd)
  echo "Z:${path//\//\\}"
}

start() {
  local dir=$1 installer=$2 drivers=$3
  "$wine_session" start "$dir"
  # shellcheck source=/dev/null
  source "$dir/session.env"
  "$WINE_SERVER" -k 2>/dev/null || true
  "$WINE_SERVER" -w
  # A server that stays up between the tests, as wine_session.sh keeps it.
  "$WINE_SERVER" -p </dev/null >>"$dir/wineboot.log" 2>&1
  if ! "$WINE" "$installer/quillon-vhid-install.exe" "$(windows_path "$drivers")\\quillon_vhid.inf" \
    </dev/null >"$dir/install.log" 2>&1; then
    echo "stack_session: the virtual HID bus could not be installed:" >&2
    cat "$dir/install.log" >&2
    "$wine_session" stop "$dir"
    return 1
  fi
  "$wine_session" keep-desktop "$dir"
  echo "virtual HID bus installed in $WINEPREFIX"
}

case ${1-} in
  start) start "$2" "$3" "$4" ;;
  stop) "$wine_session" stop "$2" ;;
  *) echo "usage: $0 start <dir> <installer folder> <driver folder> | stop <dir>" >&2; exit 2 ;;
esac
