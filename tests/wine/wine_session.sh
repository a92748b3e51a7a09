#!/usr/bin/env bash
# A headless display and a throwaway Wine prefix for running the Windows
# program, shared by the tests of one run.
#
#   wine_session.sh start <dir>              start Xvfb on a free display, boot a
#                                            fresh prefix, write <dir>/session.env
#   wine_session.sh stop <dir>               end every Wine process of the prefix,
#                                            stop Xvfb, remove the prefix
#   wine_session.sh run <dir> <command...>   start, run the command inside the
#                                            session, stop (whatever the outcome)
#
# A command inside the session sources <dir>/session.env (wine_harness.sh
# does): DISPLAY, WINEPREFIX, WINE, SCREEN_WIDTH, SCREEN_HEIGHT and the rest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/waiting.sh"

screen_width=1280
screen_height=1024

wine_loader() {
  # The 64-bit loader itself: the wrapper warns on every start that the
  # 32-bit one is missing.
  if [[ -x /usr/lib/wine/wine64 ]]; then echo /usr/lib/wine/wine64; else command -v wine; fi
}

# Xvfb takes a free display itself and writes its number to fd 3 once it
# accepts connections.
start_xvfb() {
  local dir=$1
  Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp \
    3>"$dir/xvfb.display" </dev/null >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  note_party Xvfb "$XVFB_PID" "$dir/xvfb.log"
  # Stopped if the wait fails; from here on stop() stops it.
  trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
  await_from "$XVFB_PID" "Xvfb to accept connections" "$GENEROUS_WAIT" \
    grep -qx '[0-9]\+' "$dir/xvfb.display"
  trap - EXIT
  DISPLAY_NUMBER=$(<"$dir/xvfb.display")
}

# Preparing a prefix takes some ten seconds on an idle machine.
readonly WINEBOOT_WAIT=300

start() {
  local dir=$1
  mkdir -p "$dir"
  # What an interrupted run left behind.
  [[ -f $dir/session.env ]] && stop "$dir"
  local prefix
  start_xvfb "$dir"
  prefix=$(mktemp -d /tmp/quillon-wine.XXXXXX)
  cat >"$dir/session.env" <<ENV
export DISPLAY=:$DISPLAY_NUMBER
export XVFB_PID=$XVFB_PID
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINE=$(wine_loader)
export SCREEN_WIDTH=$screen_width
export SCREEN_HEIGHT=$screen_height
ENV
  # shellcheck source=/dev/null
  source "$dir/session.env"
  # A server that stays up between the tests, so each start is quick. Its
  # output goes to a file: it outlives this script and must not hold the
  # pipes of whoever started it.
  wineserver -p </dev/null >"$dir/wineboot.log" 2>&1
  # wineboot returns once the prefix is ready.
  local status=0
  timeout "$WINEBOOT_WAIT" "$WINE" wineboot -i </dev/null >>"$dir/wineboot.log" 2>&1 || status=$?
  if ((status != 0)); then
    if ((status == 124)); then
      echo "wine_session: waited $WINEBOOT_WAIT s for wineboot to prepare the prefix" >&2
    else
      echo "wine_session: wineboot failed with exit code $status" >&2
    fi
    show_log wineboot "$dir/wineboot.log"
    stop "$dir"
    return 1
  fi
  # Wine draws the window frames itself: there is no window manager to.
  "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    </dev/null >>"$dir/wineboot.log" 2>&1
  echo "wine session on display :$DISPLAY_NUMBER, prefix $prefix"
}

stop() {
  local dir=$1
  [[ -f $dir/session.env ]] || return 0
  # shellcheck source=/dev/null
  source "$dir/session.env"
  wineserver -k 2>/dev/null || true
  timeout "$GENEROUS_WAIT" wineserver -w 2>/dev/null || true
  if kill "$XVFB_PID" 2>/dev/null; then
    local deadline=$((SECONDS + 10))
    while running "$XVFB_PID" && ((SECONDS < deadline)); do sleep 0.1; done
    kill -9 "$XVFB_PID" 2>/dev/null || true
  fi
  [[ $WINEPREFIX == /tmp/quillon-wine.* ]] && rm -rf "$WINEPREFIX"
  rm -f "$dir/session.env" "$dir/xvfb.display"
}

run() {
  local dir=$1
  shift
  start "$dir"
  # The trap runs after run() has returned: it takes the folder by value.
  trap "stop $(printf %q "$dir")" EXIT
  WINE_SESSION=$dir "$@"
}

case ${1-} in
  start | stop) "$1" "$2" ;;
  run) shift; run "$@" ;;
  *) echo "usage: $0 start|stop <dir> | run <dir> <command...>" >&2; exit 2 ;;
esac
