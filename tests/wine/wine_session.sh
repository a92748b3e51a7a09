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

screen_width=1280
screen_height=1024

wine_loader() {
  # The 64-bit loader itself: the wrapper warns on every start that the
  # 32-bit one is missing.
  if [[ -x /usr/lib/wine/wine64 ]]; then echo /usr/lib/wine/wine64; else command -v wine; fi
}

start_xvfb() {
  local dir=$1 n pid
  for n in $(seq 90 189); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp \
      </dev/null >"$dir/xvfb.log" 2>&1 &
    pid=$!
    # Ready once its socket is there; gone when another run took the display.
    for _ in $(seq 100); do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      if [[ -S /tmp/.X11-unix/X$n ]]; then
        echo "$n $pid"
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
  done
  echo "wine_session: no display could be started (see $dir/xvfb.log)" >&2
  return 1
}

start() {
  local dir=$1
  mkdir -p "$dir"
  # What an interrupted run left behind.
  [[ -f $dir/session.env ]] && stop "$dir"
  local display xvfb_pid prefix
  read -r display xvfb_pid < <(start_xvfb "$dir") || true
  [[ -n ${xvfb_pid-} ]] || return 1
  prefix=$(mktemp -d /tmp/quillon-wine.XXXXXX)
  cat >"$dir/session.env" <<ENV
export DISPLAY=:$display
export XVFB_PID=$xvfb_pid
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
  if ! "$WINE" wineboot -i </dev/null >>"$dir/wineboot.log" 2>&1; then
    echo "wine_session: wineboot failed (see $dir/wineboot.log)" >&2
    stop "$dir"
    return 1
  fi
  # Wine draws the window frames itself: there is no window manager to.
  "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    </dev/null >>"$dir/wineboot.log" 2>&1
  echo "wine session on display :$display, prefix $prefix"
}

stop() {
  local dir=$1
  [[ -f $dir/session.env ]] || return 0
  # shellcheck source=/dev/null
  source "$dir/session.env"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if kill "$XVFB_PID" 2>/dev/null; then
    for _ in $(seq 50); do kill -0 "$XVFB_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$XVFB_PID" 2>/dev/null || true
  fi
  [[ $WINEPREFIX == /tmp/quillon-wine.* ]] && rm -rf "$WINEPREFIX"
  rm -f "$dir/session.env"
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
