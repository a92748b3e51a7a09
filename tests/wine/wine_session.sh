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
#   wine_session.sh keep-desktop <dir>       for a 32-bit session whose server
#                                            was started again: keep its
#                                            desktop again (see keep_desktop)
#
# A command inside the session sources <dir>/session.env (wine_harness.sh
# does): DISPLAY, WINEPREFIX, WINE (the loader of the helper programs),
# PROGRAM_WINE (that of the programs under test), WINE_SERVER (the session's
# wineserver command), PROGRAM_SYSTEM_FOLDER, SCREEN_WIDTH, SCREEN_HEIGHT and
# the rest.
#
# SESSION_DISPLAY, when set, is the display to use (a person's) in place of
# an Xvfb of the session's own.
#
# WINE_ARCH=x86 makes a session for the 32-bit programs: a 64-bit (WoW64)
# prefix whose every Wine process, its server included, runs from the root
# of scripts/wine32-root, which sees /tmp and the folders named in
# WINE_VISIBLE_FOLDERS (colon-separated) at their own paths. The helper
# programs stay 64-bit, and uidriver.exe (UIDRIVER_EXE) stays on the
# session's desktop. Where that root is not set up, start writes a
# session that says so and exits with status 77 (skipped); in CI (CI set)
# it fails.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/waiting.sh"
readonly WINE32_ROOT=$here/../../scripts/wine32-root
readonly SKIPPED=77

screen_width=1280
screen_height=1024

wine_loader() {
  # The 64-bit loader itself: the wrapper warns on every start that the
  # 32-bit one is missing.
  if [[ -x /usr/lib/wine/wine64 ]]; then echo /usr/lib/wine/wine64; else command -v wine; fi
}

# command_script <file> <command...>: a script that runs the command with
# the script's arguments.
command_script() {
  local file=$1
  shift
  printf '#!/bin/sh\nexec%s "$@"\n' "$(printf ' %q' "$@")" >"$file"
  chmod +x "$file"
}

# wine64_script <file> <command...>: the same for the 64-bit loader. Debian's
# Wine has no preloader to reserve Wine's fixed addresses before anything
# else is mapped: the loader sits at 0x7D000000, and the kernel starts its
# heap anywhere in the gigabyte above it. Where the heap covers 0x7FFE0000,
# the address of the shared user data, the process ends at once with
# status 1 ("failed to map the shared user data", which WINEDEBUG=-all
# hides), one start in some thousands. Without address randomization the
# heap starts right after the loader, as the emulator places the 32-bit
# loader's.
wine64_script() {
  local file=$1
  shift
  command_script "$file" setarch -R "$@"
}

# When the process started, in clock ticks since boot. A stop made long
# after the start (that of an interrupted run) finds the process by its id
# and this: the id alone may since have been given to any other process.
start_time() {
  local stat fields
  { stat=$(<"/proc/$1/stat"); } 2>/dev/null || return 0
  read -r -a fields <<<"${stat##*) }"  # the fields after the command name
  echo "${fields[19]}"
}

# still_ours <pid> <start time>: that process is still running.
still_ours() {
  [[ -n $1 && -n $2 && $(start_time "$1") == "$2" ]]
}

# Xvfb takes a free display itself and writes its number to fd 3 once it
# accepts connections.
start_xvfb() {
  local dir=$1
  # Emptied here: a check made before Xvfb's own redirection would find
  # the last session's number, or no file.
  : >"$dir/xvfb.display"
  Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp \
    3>>"$dir/xvfb.display" </dev/null >"$dir/xvfb.log" 2>&1 &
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

# The machine's own 64-bit Wine; WINE_ENV is its part of session.env.
x64_wine() {
  local dir=$1
  wine64_script "$dir/wine64" "$(wine_loader)"
  WINE_ENV=$(cat <<ENV
export WINE=$dir/wine64
export PROGRAM_WINE=$dir/wine64
export WINE_SERVER=wineserver
export PROGRAM_SYSTEM_FOLDER=system32
ENV
  )
}

# Wine from the 32-bit root, in a mount namespace kept by a process of the
# session; each command is a small script in <dir> that enters it.
# shellcheck disable=SC2317 # called as "${arch}_wine"
x86_wine() {
  local dir=$1 folders
  IFS=: read -r -a folders <<<"${WINE_VISIBLE_FOLDERS-}"
  # Emptied here: a check made before the holder's own redirection would
  # find the last session's line.
  : >"$dir/root-namespace.log"
  "$WINE32_ROOT" hold "${folders[@]}" </dev/null >>"$dir/root-namespace.log" 2>&1 &
  HOLDER_PID=$!
  note_party "the 32-bit root's namespace" "$HOLDER_PID" "$dir/root-namespace.log"
  await_from "$HOLDER_PID" "the 32-bit root's namespace" "$GENEROUS_WAIT" grep -qx ready "$dir/root-namespace.log"
  local root
  root=$(readlink -f "$WINE32_ROOT")
  wine64_script "$dir/wine64" "$root" run "$HOLDER_PID" /usr/lib/wine/wine64
  command_script "$dir/wine32" "$root" run "$HOLDER_PID" /usr/lib/wine/wine
  command_script "$dir/wineserver" "$root" run "$HOLDER_PID" /usr/lib/wine/wineserver64
  WINE_ENV=$(cat <<ENV
export ROOT_NAMESPACE_PID=$HOLDER_PID
export ROOT_NAMESPACE_START=$(start_time "$HOLDER_PID")
export WINE=$dir/wine64
export PROGRAM_WINE=$dir/wine32
export WINE_SERVER=$dir/wineserver
export PROGRAM_SYSTEM_FOLDER=syswow64
ENV
  )
}

# Wine ends the desktop's own process a second after the last program that
# uses it, and a 32-bit program that has to start it again waits seconds for
# it under the emulator: in a 32-bit session a 64-bit program stays on the
# desktop until the server ends.
keep_desktop() {
  local dir=$1
  # shellcheck source=/dev/null
  source "$dir/session.env"
  [[ -n ${ROOT_NAMESPACE_PID-} ]] || return 0
  : >"$dir/desktop.log"
  "$WINE" "${UIDRIVER_EXE:?the uidriver.exe that keeps the desktop}" stay \
    </dev/null >>"$dir/desktop.log" 2>&1 &
  local keeper=$!
  note_party "the desktop's keeper" "$keeper" "$dir/desktop.log"
  # Connected before this returns: a server ended after it (stack_session.sh
  # ends one) ends it too, and none is started again behind that one's back.
  await_from "$keeper" "uidriver to stay on the desktop" "$GENEROUS_WAIT" grep -qx staying "$dir/desktop.log"
}

# Returns where 32-bit Wine is set up. Elsewhere the session says it has
# none: its tests skip, or fail in CI.
require_wine32() {
  local dir=$1 reason
  reason=$("$WINE32_ROOT" ready 2>&1) && return 0
  if [[ -n ${CI-} ]]; then
    echo "wine_session: no 32-bit Wine for the 32-bit programs: $reason" >&2
    exit 1
  fi
  echo "export WINE_UNAVAILABLE=$(printf %q "$reason")" >"$dir/session.env"
  echo "wine_session: the 32-bit programs' tests are skipped: $reason"
  exit "$SKIPPED"
}

start() {
  local dir=$1 arch=${WINE_ARCH:-x64}
  mkdir -p "$dir"
  # What an interrupted run left behind.
  [[ -f $dir/session.env ]] && stop "$dir"
  [[ $arch == x64 ]] || require_wine32 "$dir"
  local prefix
  if [[ -n ${SESSION_DISPLAY-} ]]; then
    DISPLAY_NUMBER=${SESSION_DISPLAY#:} XVFB_PID=
  else
    start_xvfb "$dir"
  fi
  # Stopped if Wine cannot be had; from here on stop() stops them.
  HOLDER_PID=
  trap 'kill $XVFB_PID $HOLDER_PID 2>/dev/null || true' EXIT
  "${arch}_wine" "$dir"
  trap - EXIT
  prefix=$(mktemp -d /tmp/quillon-wine.XXXXXX)
  cat >"$dir/session.env" <<ENV
export DISPLAY=:$DISPLAY_NUMBER
export XVFB_PID=$XVFB_PID
export XVFB_START=${XVFB_PID:+$(start_time "$XVFB_PID")}
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
$WINE_ENV
export SCREEN_WIDTH=$screen_width
export SCREEN_HEIGHT=$screen_height
ENV
  # shellcheck source=/dev/null
  source "$dir/session.env"
  # A server that stays up between the tests, so each start is quick. Its
  # output goes to a file: it outlives this script and must not hold the
  # pipes of whoever started it.
  if ! "$WINE_SERVER" -p </dev/null >"$dir/wineboot.log" 2>&1; then
    echo "wine_session: the Wine server did not start" >&2
    show_log wineserver "$dir/wineboot.log"
    stop "$dir"
    return 1
  fi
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
  # On Xvfb Wine draws the window frames itself: there is no window manager
  # to.
  if [[ -z ${SESSION_DISPLAY-} ]]; then
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
      </dev/null >>"$dir/wineboot.log" 2>&1
  fi
  keep_desktop "$dir"
  echo "wine session on display :$DISPLAY_NUMBER, prefix $prefix"
}

stop() {
  local dir=$1
  [[ -f $dir/session.env ]] || return 0
  # shellcheck source=/dev/null
  source "$dir/session.env"
  if [[ -n ${WINE_UNAVAILABLE-} ]]; then
    rm -f "$dir/session.env"
    return 0
  fi
  # A session written before the server had a command of its own.
  local server=${WINE_SERVER:-wineserver}
  "$server" -k 2>/dev/null || true
  timeout "$GENEROUS_WAIT" "$server" -w 2>/dev/null || true
  # Only the session's own processes: a session written without their start
  # times leaves them.
  local holder=${ROOT_NAMESPACE_PID-} holder_start=${ROOT_NAMESPACE_START-}
  ! still_ours "$holder" "$holder_start" || kill "$holder" 2>/dev/null || true
  local xvfb_start=${XVFB_START-}
  if still_ours "$XVFB_PID" "$xvfb_start" && kill "$XVFB_PID" 2>/dev/null; then
    local deadline=$((SECONDS + 10))
    while still_ours "$XVFB_PID" "$xvfb_start" && ((SECONDS < deadline)); do sleep 0.1; done
    ! still_ours "$XVFB_PID" "$xvfb_start" || kill -9 "$XVFB_PID" 2>/dev/null || true
  fi
  [[ $WINEPREFIX == /tmp/quillon-wine.* ]] && rm -rf "$WINEPREFIX"
  rm -f "$dir/session.env" "$dir/xvfb.display"
}

run() {
  local dir=$1
  shift
  start "$dir"
  # The trap runs after run() has returned: it takes the folder by value.
  # shellcheck disable=SC2064
  trap "stop $(printf %q "$dir")" EXIT
  WINE_SESSION=$dir "$@"
}

case ${1-} in
  start | stop) "$1" "$2" ;;
  keep-desktop) keep_desktop "$2" ;;
  run) shift; run "$@" ;;
  *) echo "usage: $0 start|stop|keep-desktop <dir> | run <dir> <command...>" >&2; exit 2 ;;
esac
