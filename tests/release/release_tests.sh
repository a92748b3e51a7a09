#!/usr/bin/env bash
# The release as its users get it: scripts/release run from a copy of the
# source tree in another folder, and scripts/package-release signing with a
# throwaway code-signing identity that the test makes.
# Usage: release_tests.sh <case>   (the cases are listed at the end)
# Environment:
#   SOURCE_DIR                the project's source tree
#   WORK                      a folder of this test run's own
#   VERSION                   the project's version
#   X86_PROGRAM, X64_PROGRAM  Quillon.exe of the windows-x86 and windows-x64 presets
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
readonly NAMES=("Quillon-$VERSION-x86.exe" "Quillon-$VERSION-x64.exe")
readonly ARCHS=(x86 x64)
readonly BINUTILS=(i686-w64-mingw32 x86_64-w64-mingw32)

package() {
  "$SOURCE_DIR/scripts/package-release" "$VERSION" "$RELEASE/${NAMES[0]}" "$RELEASE/${NAMES[1]}" "$1"
}

expect_release_files() {
  local folder=$1 signed=$2
  expect_equal "files in $folder" "$(printf '%s\n' "${NAMES[@]}" RELEASE-NOTES.txt SHA256SUMS | sort)" \
    "$(ls -A "$folder" | sort)"
  (cd "$folder" && sha256sum --check --strict SHA256SUMS) >&2 || fail "SHA256SUMS in $folder does not match"
  expect_equal "programs in SHA256SUMS" "${NAMES[*]}" "$(awk '{ printf "%s%s", sep, $2; sep = " " }' "$folder/SHA256SUMS")"
  local note=$folder/RELEASE-NOTES.txt
  expect_equal "release note's title" "Quillon $VERSION" "$(head -n 1 "$note")"
  grep -qxF "$signed" "$note" || fail "the release note does not say \"$signed\""
  grep -qxF "Runs on Windows Vista or later. Nothing to install: start the program, it" "$note" ||
    fail "the release note does not name the oldest Windows"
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

test_scripts_release() {
  rm -rf "$RELEASE"
  # The tree as a checkout holds it, in another folder.
  mkdir -p "$HERE/source"
  tar -C "$SOURCE_DIR" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$HERE/source" -xf -
  "$HERE/source/scripts/release" "$RELEASE" || fail "scripts/release failed"
  expect_release_files "$RELEASE" "The programs are not signed."
  for name in "${NAMES[@]}"; do expect_unsigned "$RELEASE/$name"; done
}

# The release's clean builds, made in other folders from the copy, against
# the presets' builds of this tree.
test_reproducible() {
  local programs=("$X86_PROGRAM" "$X64_PROGRAM") i
  for i in 0 1; do
    [[ -f ${programs[i]} ]] || fail "${programs[i]} is missing: build the windows-${ARCHS[i]} preset first"
    if ! cmp -s "${programs[i]}" "$RELEASE/${NAMES[i]}"; then
      cmp -l "${programs[i]}" "$RELEASE/${NAMES[i]}" | head -n 20 >&2 || true
      fail "two builds of the ${ARCHS[i]} program differ (byte offsets above)"
    fi
  done
}

# The PE headers say Windows Vista (6.0), the oldest Windows with
# CancelIoEx, which the program imports.
test_windows_version() {
  local i field headers
  for i in 0 1; do
    headers=$("${BINUTILS[i]}-objdump" -p "$RELEASE/${NAMES[i]}")
    for field in MajorSubsystemVersion:6 MinorSubsystemVersion:0 MajorOSystemVersion:6 MinorOSystemVersion:0; do
      expect_equal "${NAMES[i]}: ${field%:*}" "${field#*:}" \
        "$(awk -v name="${field%:*}" '$1 == name { print $2 }' <<<"$headers")"
    done
  done
}

# What the file's properties and the manifest show, read back from each
# program by the resource compiler.
test_version_resources() {
  local i resources line
  for i in 0 1; do
    resources=$("${BINUTILS[i]}-windres" -i "$RELEASE/${NAMES[i]}" -O rc)
    while IFS= read -r line; do
      grep -qF -- "$line" <<<"$resources" || fail "${NAMES[i]}: its resources have no line with [$line]"
    done <<LINES
 FILEVERSION ${VERSION//./, }
 PRODUCTVERSION ${VERSION//./, }
VALUE "FileVersion", "$VERSION"
VALUE "ProductVersion", "$VERSION"
<assemblyIdentity type=""win32"" name=""Tessaline.Quillon"" version=""$VERSION""/>
LINES
  done
}

test_signed_key_files() {
  PASSWORD=unused make_identity
  local out=$HERE/release i
  QUILLON_SIGN_CERT=$HERE/identity/cert.pem QUILLON_SIGN_KEY=$HERE/identity/key.pem package "$out" ||
    fail "package-release failed to sign"
  expect_release_files "$out" "Both programs are signed with Authenticode."
  for i in 0 1; do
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
  expect_release_files "$out" "Both programs are signed with Authenticode."
  for name in "${NAMES[@]}"; do expect_signed "$out/$name" "$HERE/identity/cert.pem"; done
  expect_equal "osslsigncode runs with the PKCS#12 file" 2 \
    "$(grep -c -- "-pkcs12 $HERE/identity/identity.p12" "$HERE/osslsigncode-calls")"
  ! grep -qF "$PASSWORD" "$HERE/osslsigncode-calls" || fail "the password was on osslsigncode's command line"
  ! grep -qF "$PASSWORD" "$log" || fail "the password is in package-release's output"
}

# A signing identity that cannot sign fails the release with a message and
# leaves what the release folder held as it was.
test_signing_refused() {
  export PASSWORD="throwaway $RANDOM$RANDOM"
  make_identity
  local id=$HERE/identity out=$HERE/release log=$HERE/package-release.log environment message
  while IFS='|' read -r environment message; do
    rm -rf "$out"
    mkdir -p "$out"
    echo "an earlier release" >"$out/SHA256SUMS"
    if env $environment "$SOURCE_DIR/scripts/package-release" "$VERSION" "$RELEASE/${NAMES[0]}" \
      "$RELEASE/${NAMES[1]}" "$out" >"$log" 2>&1; then
      fail "package-release with [$environment] succeeded"
    fi
    grep -qF -- "$message" "$log" || fail "with [$environment]: expected [$message] in: $(<"$log")"
    expect_equal "with [$environment], the release folder" "SHA256SUMS" "$(ls -A "$out")"
    expect_equal "with [$environment], the earlier SHA256SUMS" "an earlier release" "$(<"$out/SHA256SUMS")"
  done <<TABLE
QUILLON_SIGN_CERT=$id/cert.pem|QUILLON_SIGN_CERT and QUILLON_SIGN_KEY are given together
QUILLON_SIGN_KEY=$id/key.pem|QUILLON_SIGN_CERT and QUILLON_SIGN_KEY are given together
QUILLON_SIGN_PKCS12=$id/identity.p12 QUILLON_SIGN_CERT=$id/cert.pem|not both
QUILLON_SIGN_PKCS12=$id/missing.p12|signing identity: $id/missing.p12: no such file
QUILLON_SIGN_PKCS12=$id/identity.p12 QUILLON_SIGN_PASSWORD=wrong|signing ${NAMES[0]} failed
QUILLON_SIGN_CERT=$id/key.pem QUILLON_SIGN_KEY=$id/key.pem|signing ${NAMES[0]} failed
TABLE
}

case ${1-} in
  scripts_release) test_scripts_release ;;
  reproducible) test_reproducible ;;
  windows_version) test_windows_version ;;
  version_resources) test_version_resources ;;
  signed_key_files) test_signed_key_files ;;
  signed_pkcs12) test_signed_pkcs12 ;;
  signing_refused) test_signing_refused ;;
  *) fail "unknown case '${1-}'" ;;
esac
echo "passed: $1"
