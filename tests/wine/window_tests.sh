#!/usr/bin/env bash
# Quillon.exe's main window and About box under Wine, read and pressed
# through uidriver.exe the way a person would. No adapter is attached, so
# the scanner finds only Wine's own HID devices.
# Usage: window_tests.sh <case>   (the cases are listed at the end)
set -euo pipefail
source "$(dirname "$0")/wine_harness.sh"

readonly ABOUT="About VX4410 Updater"
readonly MAIN_TEMPLATE=102
readonly ABOUT_TEMPLATE=100
readonly TAB=$'\t'

start_main() {
  app_start "${QUILLON_EXE:?}"
  wait_window "$MAIN" "$GENEROUS_WAIT" "the program's window"
}

close_and_expect_clean_exit() {
  ui close "$MAIN"
  app_wait_exit
  expect_equal "exit code after closing" 0 "$APP_EXIT_CODE"
}

# The controls as id, class, flags, x, y, width, height, text. An icon
# control's size follows the icon and is left out.
layout() {
  ui controls "$1" | awk -F'\t' -v OFS='\t' '$1 != "dialog" {
    if ($4 ~ /icon/) { $7 = "*"; $8 = "*" }
    print $1, $2, $4, $5, $6, $7, $8, $9 }'
}

expect_layout() {
  local caption=$1 expected
  expected=$(tr '|' "$TAB")
  diff <(echo "$expected") <(layout "$caption") >&2 || fail "the controls of \"$caption\" differ (< expected, > shown)"
}

# The controls of a dialog template in the program, as the dialog creates
# them: id, class, flags, x, y, width, height, text.
expect_template() {
  local dialog=$1 expected shown
  expected=$(tr '|' "$TAB")
  shown=$(ui template "$QUILLON_EXE" "$dialog") || fail "the program has no dialog template $dialog"
  diff <(echo "$expected") <(echo "$shown") >&2 || fail "dialog template $dialog differs (< expected, > compiled)"
}

# dialog <style> <exstyle> <client width> <client height> <caption>, in dialog units
dialog_line() {
  ui controls "$1" | head -n 1
}

expect_style() {
  local what=$1 value=$2 bit=$3 wanted=$4
  (( (value & bit) != 0 )) && [[ $wanted == set ]] && return 0
  (( (value & bit) == 0 )) && [[ $wanted == clear ]] && return 0
  fail "$what: expected bit $bit $wanted in $value"
}

# The window's centre lies within a pixel of the centre of x y width height.
expect_centred() {
  local caption=$1 ax=$2 ay=$3 aw=$4 ah=$5 x y w h
  read -r x y w h < <(ui rect "$caption")
  local dx=$(( (2 * x + w) - (2 * ax + aw) )) dy=$(( (2 * y + h) - (2 * ay + ah) ))
  (( dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2 )) ||
    fail "\"$caption\" at $x $y $w $h is not centred on $ax $ay $aw $ah"
}

test_main_window() {
  # The button is created enabled: its dialog template has no WS_DISABLED.
  # The window shows that state only until the scanner's first cycle.
  expect_template "$MAIN_TEMPLATE" <<'TABLE'
1001|Button|tabstop|55|14|78|18|Update Firmware
1008|Static|group|17|51|152|35|Note: If the Adapter isn't in the Update mode, Please switch to PC Mode  then Power On it,\nlet it enter the update mode first.
1009|Static|group|50|38|107|13|The newest version is: [0x01]
1010|Static|group|17|83|138|19|Important note:\nDont pull up usb cable during updating!!!
TABLE
  start_main
  # The build under test is what runs: a 32-bit one runs under WoW64.
  expect_equal "the program's machine" "${PROGRAM_ARCH:?}" "$(ui process "$MAIN" | sed -n 's/^machine: //p')"
  # With no adapter present the scanner's first cycle disables the button.
  expect_button 0
  local style exstyle width height caption
  IFS=$TAB read -r _ style exstyle width height caption < <(dialog_line "$MAIN")
  expect_equal "caption" "$MAIN" "$caption"
  expect_equal "client size in dialog units" "187 110" "$width $height"
  expect_style "sizing frame" "$style" 0x00040000 set
  expect_style "system menu" "$style" 0x00080000 set
  expect_style "minimise box" "$style" 0x00020000 clear
  expect_style "maximise box" "$style" 0x00010000 clear
  expect_style "application window" "$exstyle" 0x00040000 set
  # 1001 alone is a tab stop, and it is no default button.
  expect_layout "$MAIN" <<'TABLE'
1001|Button|tabstop,disabled|55|14|78|18|Update Firmware
1008|Static|group|17|51|152|35|Note: If the Adapter isn't in the Update mode, Please switch to PC Mode  then Power On it,\nlet it enter the update mode first.
1009|Static|group|50|38|107|13|The newest version is: [0x01]
1010|Static|group|17|83|138|19|Important note:\nDont pull up usb cable during updating!!!
TABLE
  expect_centred "$MAIN" 0 0 "$SCREEN_WIDTH" "$SCREEN_HEIGHT"
  screenshot "$MAIN" main_window
  close_and_expect_clean_exit
}

# The About box, opened through the system menu the way a person would
# with the keyboard: open the menu, go up to its last item, press Enter.
open_about_from_system_menu() {
  # The pointer, in the middle of the screen, would rest on an item of the
  # menu and choose where "up" goes from.
  ui pointer 0 0
  ui syscommand "$MAIN" 0xF100 0x20  # SC_KEYMENU with the space bar
  ui_wait "the system menu" "$GENEROUS_WAIT" wait-menu
  screenshot_screen system_menu
  ui key "$MAIN" up
  ui key "$MAIN" enter
}

# Any system command 0x0010 to 0x001F opens it too.
open_about_by_masked_command() {
  ui syscommand "$MAIN" 0x0013
}

test_about_box() {
  local open=$1 screenshot_name=$2
  start_main
  "$open"
  wait_window "$ABOUT"
  local width height
  IFS=$TAB read -r _ _ _ width height _ < <(dialog_line "$ABOUT")
  expect_equal "client size in dialog units" "170 62" "$width $height"
  expect_layout "$ABOUT" <<'TABLE'
-1|Static|icon|14|14|*|*|
-1|Static|group,noprefix|42|15|91|22|VX4410D Updater, Version 02
1|Button|tabstop,group,default|113|41|50|14|OK
TABLE
  local x y w h
  read -r x y w h < <(ui rect "$MAIN")
  expect_centred "$ABOUT" "$x" "$y" "$w" "$h"
  screenshot "$ABOUT" "$screenshot_name"
  ui click "$ABOUT" 1
  wait_gone "$ABOUT"
  close_and_expect_clean_exit
}

# The icon control keeps its 20 x 20 in the template (the control sizes
# itself to the icon when shown), and the text starts a group, as a
# left-aligned text does.
test_about_box_template() {
  expect_template "$ABOUT_TEMPLATE" <<'TABLE'
-1|Static|icon|14|14|20|20|#128
-1|Static|group,noprefix|42|15|91|22|VX4410D Updater, Version 02
1|Button|tabstop,group,default|113|41|50|14|OK
TABLE
}

test_update_without_adapter() {
  start_main
  expect_button 0
  ui click "$MAIN" "$UPDATE_BUTTON" >/dev/null
  expect_equal "message box" "caption: ERROR
text: Error code:0x80000010, please try again.
icon: error
buttons: OK" "$(ui message-box ERROR "$GENEROUS_WAIT")"
  screenshot ERROR update_without_adapter
  ui answer ERROR ok
  wait_gone ERROR
  close_and_expect_clean_exit
}

# However the window ends, the process ends soon after, with exit code 0.
test_ending() {
  start_main
  # The scanner is past its first cycle.
  expect_button 0
  "$@"
  app_wait_exit
  expect_equal "exit code" 0 "$APP_EXIT_CODE"
}

case ${1-} in
  main_window) test_main_window ;;
  about_box_from_system_menu) test_about_box open_about_from_system_menu about_box ;;
  about_box_masked_command) test_about_box open_about_by_masked_command about_box_masked_command ;;
  about_box_template) test_about_box_template ;;
  update_without_adapter) test_update_without_adapter ;;
  close_box) test_ending ui close "$MAIN" ;;
  escape_key) test_ending ui key "$MAIN" escape ;;
  enter_key) test_ending ui key "$MAIN" enter ;;
  *) fail "unknown case '${1-}'" ;;
esac
echo "passed: $1"
