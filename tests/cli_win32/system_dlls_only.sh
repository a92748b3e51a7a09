#!/usr/bin/env bash
# quillon-cli.exe, like the window program, needs no DLL beyond Windows' own:
# the C++ runtime and the threads library are linked in.
# Usage: system_dlls_only.sh <objdump> <program>
set -euo pipefail
objdump=${1:?usage: system_dlls_only.sh <objdump> <program>}
program=${2:?usage: system_dlls_only.sh <objdump> <program>}
# Every DLL here is part of Windows itself.
readonly system_dlls=" kernel32.dll msvcrt.dll user32.dll advapi32.dll "
imports=$("$objdump" -p "$program" | awk '$1 == "DLL" && $2 == "Name:" { print tolower($3) }')
[[ -n $imports ]] || { echo "FAILED: $program imports nothing?" >&2; exit 1; }
for dll in $imports; do
  [[ $system_dlls == *" $dll "* ]] || { echo "FAILED: $program imports $dll" >&2; exit 1; }
done
echo "imports only system DLLs:" "${imports//$'\n'/ }"
