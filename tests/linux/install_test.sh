#!/usr/bin/env bash
# cmake --install puts quillon-cli and the udev rule where udev reads it,
# and the manual page and bash completion under the prefix; the package's
# copy of the rule (for /usr/lib/udev/rules.d) is not installed.
# Usage: install_test.sh <build folder>
set -euo pipefail
build=${1:?usage: install_test.sh <build folder>}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" --prefix /usr/local >/dev/null
fail() { echo "FAILED: $*" >&2; exit 1; }
[[ -x $stage/usr/local/bin/quillon-cli ]] || fail "no quillon-cli in /usr/local/bin"
rule=$stage/etc/udev/rules.d/70-quillon.rules
[[ -f $rule ]] || fail "no 70-quillon.rules in /etc/udev/rules.d"
"$stage/usr/local/bin/quillon-cli" --version | grep -q '^quillon-cli ' || fail "the installed tool does not run"
installed=$(cd "$stage" && find . -type f | sort)
expected="./etc/udev/rules.d/70-quillon.rules
./usr/local/bin/quillon-cli
./usr/local/share/bash-completion/completions/quillon-cli
./usr/local/share/man/man1/quillon-cli.1.gz"
[[ $installed == "$expected" ]] || fail "installed [$installed], expected [$expected]"

# Both identities, each tagged for the user at the seat.
for identity in 'ATTRS{idVendor}=="1a34", ATTRS{idProduct}=="f516"' \
                'ATTRS{idVendor}=="0079", ATTRS{idProduct}=="184[3456]"' \
                'ATTR{idVendor}=="0079", ATTR{idProduct}=="184[3456]"'; do
  grep -F "$identity" "$rule" | grep -qF 'TAG+="uaccess"' || fail "the rule does not tag $identity"
done
echo "installed as expected"
