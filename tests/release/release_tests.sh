#!/usr/bin/env bash
# The release as its users get it: scripts/release run from a copy of the
# source tree in another folder, the Debian package unpacked and its manual
# page and completion used, and scripts/package-release signing with a
# throwaway code-signing identity that the test makes.
# Usage: release_tests.sh <case>   (the cases are listed at the end)
# Environment:
#   SOURCE_DIR                the project's source tree
#   WORK                      a folder of this test run's own
#   VERSION                   the project's version
#   X86_PROGRAM, X64_PROGRAM  Quillon.exe of the windows-x86 and windows-x64 presets
#   X86_CLI, X64_CLI          quillon-cli.exe of the same presets
set -euo pipefail

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

expect_equal() {
  [[ $2 == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

# Made by the release case, read by all the others.
readonly RELEASE=$WORK/release
# Each case's own files: cases run side by side.
readonly HERE=$WORK/cases/${1-}
rm -rf "$HERE"
mkdir -p "$HERE"
# The Windows programs, in the order package-release takes them, with the
# architecture and binutils of each.
readonly NAMES=("Quillon-$VERSION-x86.exe" "Quillon-$VERSION-x64.exe"
  "quillon-cli-$VERSION-x86.exe" "quillon-cli-$VERSION-x64.exe")
readonly ARCHS=(x86 x64 x86 x64)
readonly BINUTILS=(i686-w64-mingw32 x86_64-w64-mingw32 i686-w64-mingw32 x86_64-w64-mingw32)
DEB=quillon-cli_${VERSION}_$(dpkg --print-architecture).deb
readonly DEB
readonly NOTICES=(LICENSE THIRD-PARTY-NOTICES.txt)
# The time every date of the package is of: the commit's, as in a checkout.
readonly EPOCH_FILE=$WORK/source-date-epoch

package() {
  "$SOURCE_DIR/scripts/package-release" "$VERSION" "${NAMES[@]/#/$RELEASE/}" "$RELEASE/$DEB" "$1"
}

expect_release_files() {
  local folder=$1 signed=$2
  expect_equal "files in $folder" "$(printf '%s\n' "${NAMES[@]}" "$DEB" "${NOTICES[@]}" RELEASE-NOTES.txt SHA256SUMS | sort)" \
    "$(find "$folder" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)"
  (cd "$folder" && sha256sum --check --strict SHA256SUMS) >&2 || fail "SHA256SUMS in $folder does not match"
  expect_equal "files in SHA256SUMS" "${NAMES[*]} $DEB ${NOTICES[*]}" "$(awk '{ printf "%s%s", sep, $2; sep = " " }' "$folder/SHA256SUMS")"
  local note=$folder/RELEASE-NOTES.txt
  expect_equal "release note's title" "Quillon $VERSION" "$(head -n 1 "$note")"
  grep -qxF "$signed" "$note" || fail "the release note does not say \"$signed\""
  grep -qxF "Runs on Windows Vista or later. Nothing to install: start the program, it" "$note" ||
    fail "the release note does not name the oldest Windows"
  local name
  for name in "${NAMES[@]}" "$DEB" "${NOTICES[@]}"; do
    grep -q "^  $name  " "$note" || fail "the release note does not list $name"
  done
}

# osslsigncode verify's two digest lines: the one the signature holds and
# the one of the file as it is.
signed_digest() { sed -n 's/^Current message digest *: *\([0-9A-Fa-f]*\).*/\1/p' "$1"; }
file_digest() { sed -n 's/^Calculated message digest *: *\([0-9A-Fa-f]*\).*/\1/p' "$1"; }

# Without a signature osslsigncode verify fails and says so.
expect_unsigned() {
  local log=$HERE/verify.log
  if osslsigncode verify -in "$1" >"$log" 2>&1; then fail "$1 has a signature"; fi
  grep -q "No signature found" "$log" || fail "$1: osslsigncode verify failed for another reason: $(<"$log")"
}

# The signature is there and matches the file; only the chain of a
# self-signed certificate is not trusted, and a changed byte is caught.
expect_signed() {
  local file=$1 cert=$2 log=$HERE/verify.log
  # Trusting the throwaway certificate itself as the root, the signature
  # verifies as a whole: present, digest matching, signed by that certificate.
  osslsigncode verify -CAfile "$cert" -in "$file" >"$log" 2>&1 ||
    fail "$file does not verify against its signing certificate: $(<"$log")"
  # Trusting only the system's roots, as a user's machine would: verify
  # fails, for the self-signed chain alone; the digests still agree.
  if osslsigncode verify -in "$file" >"$log" 2>&1; then fail "$file: a self-signed certificate was trusted"; fi
  grep -q "self-signed certificate" "$log" || fail "$file: verify failed for another reason: $(<"$log")"
  [[ -n $(signed_digest "$log") ]] || fail "$file: osslsigncode verify shows no digest: $(<"$log")"
  expect_equal "$file: digest in the signature and of the file" "$(signed_digest "$log")" "$(file_digest "$log")"
  # One byte of code changed: the file's digest no longer matches.
  local tampered=$HERE/tampered.exe byte
  cp "$file" "$tampered"
  byte=$(od -An -tu1 -j 4096 -N 1 "$tampered" | tr -d ' ')
  # shellcheck disable=SC2059 # the format is the byte's escape
  printf "\\x$(printf %02x $((byte ^ 0xFF)))" | dd of="$tampered" bs=1 seek=4096 conv=notrunc status=none
  if osslsigncode verify -CAfile "$cert" -in "$tampered" >"$log" 2>&1; then fail "a changed $file still verifies"; fi
  [[ $(signed_digest "$log") != "$(file_digest "$log")" ]] || fail "a changed $file still has a matching digest"
}

# A self-signed code-signing certificate, its key, and both in a PKCS#12
# file protected with $PASSWORD.
make_identity() {
  local dir=$HERE/identity
  mkdir -p "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quillon release test" \
    -addext extendedKeyUsage=codeSigning -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
  openssl pkcs12 -export -inkey "$dir/key.pem" -in "$dir/cert.pem" -out "$dir/identity.p12" -passout env:PASSWORD
}

# The tree as a checkout holds it, in folder $1.
copy_tree() {
  mkdir -p "$1"
  tar -C "$SOURCE_DIR" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$1" -xf -
}

test_scripts_release() {
  rm -rf "$RELEASE"
  # The copy has no git history: the commit's time is written down for every
  # package built from it.
  git -C "$SOURCE_DIR" log -1 --format=%ct >"$EPOCH_FILE" ||
    fail "$SOURCE_DIR is not a git checkout: no commit time for the package's dates"
  copy_tree "$HERE/source"
  SOURCE_DATE_EPOCH=$(<"$EPOCH_FILE") "$HERE/source/scripts/release" "$RELEASE" || fail "scripts/release failed"
  expect_release_files "$RELEASE" "The Windows programs are not signed."
  for name in "${NAMES[@]}"; do expect_unsigned "$RELEASE/$name"; done
}

# The release's clean builds, made in other folders from the copy, against
# the presets' builds of this tree.
test_reproducible() {
  local programs=("$X86_PROGRAM" "$X64_PROGRAM" "$X86_CLI" "$X64_CLI") i
  for i in "${!NAMES[@]}"; do
    [[ -f ${programs[i]} ]] || fail "${programs[i]} is missing: build the windows-${ARCHS[i]} preset first"
    if ! cmp -s "${programs[i]}" "$RELEASE/${NAMES[i]}"; then
      cmp -l "${programs[i]}" "$RELEASE/${NAMES[i]}" | head -n 20 >&2 || true
      fail "two builds of ${NAMES[i]} differ (byte offsets above)"
    fi
  done
}

# The PE headers say Windows Vista (6.0), the oldest Windows with
# CancelIoEx, which the programs import.
test_windows_version() {
  local i field headers
  for i in "${!NAMES[@]}"; do
    headers=$("${BINUTILS[i]}-objdump" -p "$RELEASE/${NAMES[i]}")
    for field in MajorSubsystemVersion:6 MinorSubsystemVersion:0 MajorOSystemVersion:6 MinorOSystemVersion:0; do
      expect_equal "${NAMES[i]}: ${field%:*}" "${field#*:}" \
        "$(awk -v name="${field%:*}" '$1 == name { print $2 }' <<<"$headers")"
    done
  done
}

# What the file's properties and the manifest show, read back from each
# program by the resource compiler: the same version in all four, each its
# own names, run as the invoker, and no dependency on a later common-controls
# version (the console program has no window to draw).
test_version_resources() {
  local i resources line program assembly
  for i in "${!NAMES[@]}"; do
    resources=$("${BINUTILS[i]}-windres" -i "$RELEASE/${NAMES[i]}" -O rc)
    program=Quillon.exe assembly=Tessaline.Quillon
    if [[ ${NAMES[i]} == quillon-cli-* ]]; then program=quillon-cli.exe assembly=Tessaline.Quillon.Cli; fi
    while IFS= read -r line; do
      grep -qF -- "$line" <<<"$resources" || fail "${NAMES[i]}: its resources have no line with [$line]"
    done <<LINES
 FILEVERSION ${VERSION//./, }
 PRODUCTVERSION ${VERSION//./, }
VALUE "FileVersion", "$VERSION"
VALUE "ProductVersion", "$VERSION"
VALUE "OriginalFilename", "$program"
<assemblyIdentity type=""win32"" name=""$assembly"" version=""$VERSION""/>
<requestedExecutionLevel level=""asInvoker"" uiAccess=""false""/>
LINES
    [[ $(grep -c '^1 24 /\* RT_MANIFEST \*/$' <<<"$resources") == 1 ]] || fail "${NAMES[i]} has no manifest, or more than one"
    ! grep -qiE '<dependency|Common-Controls' <<<"$resources" || fail "${NAMES[i]}: its manifest declares a dependency"
  done
}

test_signed_key_files() {
  PASSWORD=unused make_identity
  local out=$HERE/release i
  QUILLON_SIGN_CERT=$HERE/identity/cert.pem QUILLON_SIGN_KEY=$HERE/identity/key.pem package "$out" ||
    fail "package-release failed to sign"
  expect_release_files "$out" "The Windows programs are signed with Authenticode."
  for i in "${!NAMES[@]}"; do
    expect_signed "$out/${NAMES[i]}" "$HERE/identity/cert.pem"
    ! cmp -s "$out/${NAMES[i]}" "$RELEASE/${NAMES[i]}" || fail "${NAMES[i]} was not changed by signing"
  done
}

# osslsigncode, through a stand-in on the PATH that records every command
# line it is given.
record_osslsigncode() {
  local real
  real=$(command -v osslsigncode)
  mkdir -p "$HERE/bin"
  cat >"$HERE/bin/osslsigncode" <<STANDIN
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$HERE/osslsigncode-calls"
exec "$real" "\$@"
STANDIN
  chmod +x "$HERE/bin/osslsigncode"
}

test_signed_pkcs12() {
  export PASSWORD="throwaway $RANDOM$RANDOM"
  make_identity
  record_osslsigncode
  local out=$HERE/release log=$HERE/package-release.log
  PATH=$HERE/bin:$PATH QUILLON_SIGN_PKCS12=$HERE/identity/identity.p12 QUILLON_SIGN_PASSWORD=$PASSWORD \
    package "$out" >"$log" 2>&1 || fail "package-release failed to sign: $(<"$log")"
  expect_release_files "$out" "The Windows programs are signed with Authenticode."
  for name in "${NAMES[@]}"; do expect_signed "$out/$name" "$HERE/identity/cert.pem"; done
  expect_equal "osslsigncode runs with the PKCS#12 file" "${#NAMES[@]}" \
    "$(grep -c -- "-pkcs12 $HERE/identity/identity.p12" "$HERE/osslsigncode-calls")"
  ! grep -qF "$PASSWORD" "$HERE/osslsigncode-calls" || fail "the password was on osslsigncode's command line"
  ! grep -qF "$PASSWORD" "$log" || fail "the password is in package-release's output"
}

# Each line of the table on standard input, "environment|package|message",
# is a package-release run that must fail with the message and leave what
# the release folder held as it was.
expect_refusals() {
  local out=$HERE/release log=$HERE/package-release.log environment deb message
  while IFS='|' read -r environment deb message; do
    rm -rf "$out"
    mkdir -p "$out"
    echo "an earlier release" >"$out/SHA256SUMS"
    # shellcheck disable=SC2086 # the variables are words
    if env $environment "$SOURCE_DIR/scripts/package-release" "$VERSION" "${NAMES[@]/#/$RELEASE/}" \
      "$deb" "$out" >"$log" 2>&1; then
      fail "package-release with [$environment] and $deb succeeded"
    fi
    grep -qF -- "$message" "$log" || fail "with [$environment] and $deb: expected [$message] in: $(<"$log")"
    expect_equal "with [$environment] and $deb, the release folder" "SHA256SUMS" "$(ls -A "$out")"
    expect_equal "with [$environment] and $deb, the earlier SHA256SUMS" "an earlier release" "$(<"$out/SHA256SUMS")"
  done
}

# A signing identity that cannot sign fails the release.
test_signing_refused() {
  export PASSWORD="throwaway $RANDOM$RANDOM"
  make_identity
  local id=$HERE/identity deb=$RELEASE/$DEB
  expect_refusals <<TABLE
QUILLON_SIGN_CERT=$id/cert.pem|$deb|QUILLON_SIGN_CERT and QUILLON_SIGN_KEY are given together
QUILLON_SIGN_KEY=$id/key.pem|$deb|QUILLON_SIGN_CERT and QUILLON_SIGN_KEY are given together
QUILLON_SIGN_PKCS12=$id/identity.p12 QUILLON_SIGN_CERT=$id/cert.pem|$deb|not both
QUILLON_SIGN_PKCS12=$id/missing.p12|$deb|signing identity: $id/missing.p12: no such file
QUILLON_SIGN_PKCS12=$id/identity.p12 QUILLON_SIGN_PASSWORD=wrong|$deb|signing ${NAMES[0]} failed
QUILLON_SIGN_CERT=$id/key.pem QUILLON_SIGN_KEY=$id/key.pem|$deb|signing ${NAMES[0]} failed
TABLE
}

# A Debian package of another program or version, or a file that is none,
# is not released under the tool's name.
test_wrong_package() {
  local dir=$HERE/packages name
  for name in quillon-cli:9.9.9.9 quillon:$VERSION; do
    mkdir -p "$dir/${name%:*}/DEBIAN"
    cat >"$dir/${name%:*}/DEBIAN/control" <<CONTROL
Package: ${name%:*}
Version: ${name#*:}
Architecture: all
Maintainer: Release test <release-test@localhost>
Description: a package that is not the release's
CONTROL
    dpkg-deb --root-owner-group --build "$dir/${name%:*}" "$dir/${name%:*}.deb" >/dev/null
  done
  echo "not a package" >"$dir/text.deb"
  expect_refusals <<TABLE
|$dir/quillon-cli.deb|is of version 9.9.9.9, not $VERSION
|$dir/quillon.deb|is not the package of quillon-cli
|$dir/text.deb|$dir/text.deb is not a Debian package
|$dir/missing.deb|$dir/missing.deb: no such file
TABLE
}

# The package unpacked into this case's folder; UNPACKED is its root.
readonly UNPACKED=$HERE/unpacked
unpack() {
  dpkg-deb -x "$RELEASE/$DEB" "$UNPACKED" || fail "dpkg-deb cannot unpack $DEB"
}

# The options and the commands that quillon-cli --help lists, one a line.
help_options() { sed -n '/^Options:/,/^$/p' <<<"$1" | grep -E '^  -' | grep -oE -- '(^|[ ,])-{1,2}[a-z][a-z-]*' | tr -d ' ,'; }
help_commands() { sed -n '/^Commands:/,/^$/p' <<<"$1" | sed -nE 's/^  ([a-z]+) .*/\1/p'; }

# What dpkg shows of the package, and the files it installs: the program
# (which runs), its manual page, its bash completion and the udev rule
# where Debian's udev reads a package's rules; nothing in /etc.
test_debian_package() {
  local info=$HERE/info field
  dpkg-deb --info "$RELEASE/$DEB" >"$info" || fail "dpkg-deb cannot read $DEB"
  for field in "Package: quillon-cli" "Version: $VERSION" "Architecture: $(dpkg --print-architecture)" \
    "Section: utils" "Priority: optional"; do
    grep -qxF " $field" "$info" || fail "$DEB: no field [$field] in: $(<"$info")"
  done
  grep -qE '^ Maintainer: [^<]+ <[^>]+@[^>]+>$' "$info" || fail "$DEB: no maintainer with an address"
  grep -qxF " Description: firmware update tool for the Tessaline USB HID adapter" "$info" ||
    fail "$DEB: not the tool's description"
  # dpkg-shlibdeps found the libraries the program links.
  local depends library
  depends=$(sed -n 's/^ Depends: //p' "$info")
  for library in libc6 libudev1 libusb-1.0-0; do
    [[ ", $depends," == *", $library ("* ]] || fail "$DEB depends on [$depends], not on $library"
  done

  unpack
  expect_equal "files in $DEB" "$(printf '%s\n' ./usr/bin/quillon-cli ./usr/lib/udev/rules.d/70-quillon.rules \
    ./usr/share/bash-completion/completions/quillon-cli ./usr/share/doc/quillon-cli/changelog.gz \
    ./usr/share/doc/quillon-cli/copyright ./usr/share/lintian/overrides/quillon-cli \
    ./usr/share/man/man1/quillon-cli.1.gz)" \
    "$(cd "$UNPACKED" && find . -type f -o -type l | sort)"
  # As dpkg installs them: owned by root, the program executable.
  local listing
  listing=$(dpkg-deb --contents "$RELEASE/$DEB")
  ! grep -v ' root/root ' <<<"$listing" || fail "$DEB holds files not owned by root"
  grep -qE '^-rwxr-xr-x .* \./usr/bin/quillon-cli$' <<<"$listing" || fail "the program is not executable: $listing"
  [[ $(grep -cE '^-rw-r--r-- ' <<<"$listing") == 6 ]] || fail "the data files are not 0644: $listing"
  cmp -s "$SOURCE_DIR/cli/70-quillon.rules" "$UNPACKED/usr/lib/udev/rules.d/70-quillon.rules" ||
    fail "the package's udev rule is not the tree's"
  expect_equal "the package's quillon-cli --version" "quillon-cli $VERSION" "$("$UNPACKED/usr/bin/quillon-cli" --version)"
}

# Debian's own check of the package finds nothing, not even an
# informational tag (hardening, unneeded sections, missing files).
test_lintian() {
  local log=$HERE/lintian.log
  lintian --info --display-info --no-tag-display-limit "$RELEASE/$DEB" >"$log" 2>"$HERE/lintian.err" ||
    fail "lintian fails on $DEB: $(<"$log") $(<"$HERE/lintian.err")"
  ! grep -E '^[EWI]: ' "$log" || fail "lintian has tags for $DEB (above)"
}

# A second package built from nothing, from another copy of the tree in
# another folder, is the release's byte for byte; every date in it (the ar
# members, the files, the changelog's entry) is the commit's.
test_reproducible_package() {
  copy_tree "$HERE/source"
  local epoch deb
  epoch=$(<"$EPOCH_FILE")
  deb=$(SOURCE_DATE_EPOCH=$epoch "$HERE/source/scripts/debian-package" "$HERE/build") ||
    fail "scripts/debian-package failed"
  if ! cmp -s "$RELEASE/$DEB" "$deb"; then
    diff <(dpkg-deb --contents "$RELEASE/$DEB") <(dpkg-deb --contents "$deb") >&2 || true
    fail "two builds of $DEB differ"
  fi
  local members=$HERE/members file_dates
  mkdir -p "$members"
  (cd "$members" && ar xo "$deb") || fail "ar cannot read $deb"
  expect_equal "dates of the members of $DEB" "$epoch" "$(stat -c %Y "$members"/* | sort -u)"
  file_dates=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time -f - | awk '{ print $4, $5 }' | sort -u)
  expect_equal "dates of the files in $DEB" "$(date -u -d "@$epoch" '+%F %T')" "$file_dates"
  local entry
  entry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/quillon-cli/changelog.gz | gunzip | grep '^ -- ')
  expect_equal "date of the changelog's entry" "$(LC_ALL=C date -u -d "@$epoch" '+%a, %d %b %Y %T +0000')" \
    "${entry##*>  }"
}

# The licence, in the release and the package; the notices hold the
# licences of the libraries linked into the Windows programs, each line as
# Debian's packages of those libraries state it.
test_licence() {
  cmp -s "$SOURCE_DIR/LICENSE" "$RELEASE/LICENSE" || fail "the release's LICENSE is not the tree's"
  grep -qx "Copyright (c) 2026 The Quillon developers" "$RELEASE/LICENSE" || fail "LICENSE does not name the holder"
  grep -qx "MIT License" "$RELEASE/LICENSE" || fail "LICENSE is not the MIT licence"
  unpack
  local copyright=$UNPACKED/usr/share/doc/quillon-cli/copyright
  grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$copyright" ||
    fail "the package's copyright file is not in the machine-readable format"
  grep -qx "Copyright: 2026 The Quillon developers" "$copyright" || fail "the copyright file does not name the holder"
  grep -qx "License: Expat" "$copyright" || fail "the copyright file does not name the MIT (Expat) licence"
  # The licence's terms, from "Permission" on, as the field's lines.
  expect_equal "the licence's terms in the copyright file" \
    "$(sed -n '/^Permission/,$p' "$RELEASE/LICENSE" | sed 's/^$/./; s/^/ /')" \
    "$(sed -n '/^ Permission/,$p' "$copyright")"

  local notices=$RELEASE/THIRD-PARTY-NOTICES.txt part paragraph
  for part in "== The MinGW-w64 runtime and winpthreads" "Files: mingw-w64-crt/crt/*" \
    "Files: mingw-w64-libraries/winpthreads/*" "== libgcc and libstdc++ (GCC)" "GCC RUNTIME LIBRARY EXCEPTION"; do
    grep -qxF -- "$part" "$notices" || fail "the notices have no line [$part]"
  done
  local sources=(/usr/share/doc/mingw-w64-i686-dev/copyright /usr/share/doc/mingw-w64-x86-64-dev/copyright
    /usr/share/doc/gcc-mingw-w64-base/copyright) stated
  stated=$(cat "${sources[@]}")
  # Each paragraph after the first heading, its lines in their order.
  while IFS= read -r -d '' paragraph; do
    [[ $stated == *"$paragraph"* ]] || fail "the notices' paragraph [$paragraph] is in none of ${sources[*]}"
  done < <(sed -n '/^== /,$p' "$notices" | grep -v '^== ' | awk -v RS= '{ printf "%s%c", $0, 0 }')
}

# The manual page renders without a warning, with its sections, every
# command and option of --help, and the exit statuses --help lists.
test_manual_page() {
  unpack
  local page=$UNPACKED/usr/share/man/man1/quillon-cli.1.gz text=$HERE/manual.txt warnings=$HERE/warnings
  LC_ALL=C MANWIDTH=80 man --warnings -l "$page" >"$text" 2>"$warnings" || fail "man cannot render the page: $(<"$warnings")"
  [[ ! -s $warnings ]] || fail "the manual page has warnings: $(<"$warnings")"
  local section
  for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "EXIT STATUS" FILES EXAMPLES; do
    grep -qx "$section" "$text" || fail "the manual page has no section $section"
  done
  expect_equal "the manual page's header" "QUILLON-CLI(1)" "$(head -n 1 "$text" | awk '{ print $1 }')"
  grep -q "Quillon $VERSION" <(tail -n 1 "$text") || fail "the manual page's footer does not name version $VERSION"

  # A section's text: from its heading to the next.
  body() { sed -n "/^$1\$/,/^[A-Z]/p" "$text" | sed '1d;$d'; }
  local help item
  help=$("$UNPACKED/usr/bin/quillon-cli" --help)
  for item in $(help_commands "$help"); do
    grep -qE "^       $item( |$)" <(body COMMANDS) || fail "the manual page's COMMANDS do not describe $item"
  done
  for item in $(help_options "$help"); do
    grep -qE "^       (.*, )?$item( |,|$)" <(body OPTIONS) || fail "the manual page's OPTIONS do not describe $item"
  done
  expect_equal "exit statuses in the manual page and in --help" \
    "$(sed -n '/^Exit status:/,$p' <<<"$help" | awk 'NR > 1 { print $1 }')" \
    "$(body 'EXIT STATUS' | awk '/^       [0-9]+ / { print $1 }')"
  grep -qF /usr/lib/udev/rules.d/70-quillon.rules <(body FILES) || fail "FILES does not name the packaged udev rule"
}

# The package's bash completion, as bash calls it for a line being typed.
test_bash_completion() {
  unpack
  local script=$UNPACKED/usr/share/bash-completion/completions/quillon-cli
  # File names are completed from this folder.
  local files=$HERE/files
  mkdir -p "$files"
  touch "$files"/{adapter-1.2.img,adapter-1.3.hex,session.jsonl,notes.txt}
  # complete_line <line typed, the cursor at its end>: what the completion offers.
  complete_line() {
    cd "$files" && bash --norc --noprofile -c '
      source "$1"
      function=$(complete -p quillon-cli | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
      read -ra COMP_WORDS <<<"$2"
      [[ $2 == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      "$function" quillon-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      echo "${COMPREPLY[*]}"' complete "$script" "$1"
  }
  # Bash shows the completions sorted, whatever their order.
  sorted() { tr ' ' '\n' <<<"$1" | sort | paste -sd ' '; }
  local line expected
  while IFS='|' read -r line expected; do
    expect_equal "completions of [$line]" "$(sorted "$expected")" "$(sorted "$(complete_line "$line")")"
  done <<'TABLE'
quillon-cli |update list info station
quillon-cli l|list
quillon-cli -|--help --version
quillon-cli update --|--wait --yes --no-downgrade --image --record --force --json --verbose --help
quillon-cli update --no|--no-downgrade
quillon-cli update --wait |
quillon-cli update --image adapter-|adapter-1.2.img adapter-1.3.hex
quillon-cli update --record session|session.jsonl
quillon-cli info --|--image --json --verbose --help
quillon-cli --json info --v|--verbose
quillon-cli list --|--json --verbose --help
quillon-cli list x|
quillon-cli station --|--port --count --idle --allow-downgrade --image --yes --record --force --json --verbose --help
quillon-cli station --port |
TABLE

  # Every command and long option of --help is offered somewhere.
  local help offered item command
  help=$("$UNPACKED/usr/bin/quillon-cli" --help)
  offered=" $(complete_line "quillon-cli ") $(complete_line "quillon-cli -")"
  for command in $(help_commands "$help"); do offered+=" $(complete_line "quillon-cli $command -")"; done
  for item in $(help_commands "$help") $(help_options "$help" | grep -- '^--'); do
    [[ "$offered " == *" $item "* ]] || fail "the completion never offers $item (it offers:$offered)"
  done
}

case ${1-} in
  scripts_release) test_scripts_release ;;
  reproducible) test_reproducible ;;
  windows_version) test_windows_version ;;
  version_resources) test_version_resources ;;
  signed_key_files) test_signed_key_files ;;
  signed_pkcs12) test_signed_pkcs12 ;;
  signing_refused) test_signing_refused ;;
  wrong_package) test_wrong_package ;;
  debian_package) test_debian_package ;;
  lintian) test_lintian ;;
  reproducible_package) test_reproducible_package ;;
  licence) test_licence ;;
  manual_page) test_manual_page ;;
  bash_completion) test_bash_completion ;;
  *) fail "unknown case '${1-}'" ;;
esac
echo "passed: $1"
