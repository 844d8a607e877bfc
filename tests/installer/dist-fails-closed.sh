#!/usr/bin/env bash
# `make dist` stops rather than ship something it cannot vouch for, and
# leaves nothing of such a build in its output folder:
#   an incomplete or misspelt set of signing variables (before building);
#   a tree with changes not committed, and a tree with no commit date;
#   a signing that fails halfway (a key that is not the certificate's);
# and, as the control, the same build with a complete set does publish.
#   dist-fails-closed.sh WORK_DIR   (the tree must be clean; build/dist is reused)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
status=0
fail() { echo "FAIL [dist-fails-closed]: $*"; status=1; }
rm -rf "$work" && mkdir -p "$work"
bash "$root/tests/installer/make-test-certificate.sh" "$work/certificate" >/dev/null
# A second key, which the certificate does not name.
openssl genrsa -out "$work/other-key.pem" 2048 2>/dev/null
unset SIGN_CERT SIGN_KEY SIGN_PKCS12 SIGN_PASSWORD SIGN_TIMESTAMP_URL
cert=$work/certificate/cert.pem key=$work/certificate/key.pem

dist() {  # OUT [VAR=VALUE...]: runs tools/dist.sh into OUT, sets $rc and $said
  local out=$1
  shift
  said=$(env "$@" bash "$root/tools/dist.sh" --jobs "${JOBS:-4}" --out "$out" 2>&1)
  rc=$?
}
expect_refused() {  # WHAT OUT TEXT
  [ "$rc" -ne 0 ] || fail "$1: dist exited 0"
  grep -qF "$3" <<<"$said" || fail "$1: dist did not say \"$3\": $(tail -n2 <<<"$said")"
  [ -z "$(ls -A "$2" 2>/dev/null)" ] || fail "$1: left $(ls "$2" | tr '\n' ' ')"
}

for set in "SIGN_CERT=$cert" "SIGN_KEY=$key" "SIGN_TIMESTAMP_URL=http://127.0.0.1:9/" "SIGN_PKCS12=$work/certificate/sign.p12" \
           "SIGN_PASSWORD=test" "SIGN_CERT=$cert SIGN_KEY=$key SIGN_PKCS12=$work/certificate/sign.p12" \
           "SIGN_CERT=$cert SIGN_KEYFILE=$key" "SIGN_CERT=$cert SIGN_KEY=$work/no-such-key.pem"; do
  # shellcheck disable=SC2086
  dist "$work/out-incomplete" $set
  expect_refused "signing set \"${set//$work\//}\"" "$work/out-incomplete" "signing variables are incomplete"
done
echo "  incomplete, mixed and misspelt signing sets: refused before building"

# A toolchain that differs from its pins: reported, and with
# SSIO_STRICT_TOOLCHAIN=1 refused before building.
sed 's/^\(wixl\t\).*/\10.0-not-this-one/' "$root/tools/toolchain.tsv" >"$work/pins.tsv"
dist "$work/out-toolchain" "SSIO_TOOLCHAIN_PINS=$work/pins.tsv" SSIO_STRICT_TOOLCHAIN=1
expect_refused "a wixl other than the pinned one, strict" "$work/out-toolchain" "differs from the pinned 0.0-not-this-one"
out=$(SSIO_TOOLCHAIN_PINS=$work/pins.tsv bash "$root/tools/toolchain.sh" check) || fail "toolchain check without strict exited $?"
grep -qF "wixl $(dpkg-query -W -f='${Version}' wixl) differs" <<<"$out" || fail "the differing wixl not reported: $out"
echo "  a toolchain other than the pinned one: reported, refused when strict"

git clone -q --shared "$root" "$work/tree" || { echo "FAIL: clone"; exit 1; }
echo "changed" >>"$work/tree/README.md"
said=$(env -u SOURCE_DATE_EPOCH bash "$work/tree/tools/dist.sh" --out "$work/out-dirty" --build "$work/build" 2>&1); rc=$?
expect_refused "a tree with changes" "$work/out-dirty" "changes not committed"
git -C "$work/tree" checkout -q README.md
touch "$work/tree/stray.txt"
said=$(env -u SOURCE_DATE_EPOCH bash "$work/tree/tools/dist.sh" --out "$work/out-dirty" --build "$work/build" 2>&1); rc=$?
expect_refused "a tree with a file not in git" "$work/out-dirty" "changes not committed"
rm -f "$work/tree/stray.txt"
rm -rf "$work/tree/.git"
said=$(env -u SOURCE_DATE_EPOCH bash "$work/tree/tools/dist.sh" --out "$work/out-nodate" --build "$work/build" 2>&1); rc=$?
expect_refused "a tree without its commit" "$work/out-nodate" "not a git checkout of its own"
echo "  a tree with changes, with a stray file, and without its commit: refused"

# Signing fails at the first file: a key that is not the certificate's.
dist "$work/out-badkey" "SIGN_CERT=$cert" "SIGN_KEY=$work/other-key.pem"
expect_refused "a key that is not the certificate's" "$work/out-badkey" "failed: nothing published"
# The control: the same build with the matching key publishes, signed.
dist "$work/out-good" "SIGN_CERT=$cert" "SIGN_KEY=$key"
[ "$rc" -eq 0 ] || fail "a complete signing set: dist exited $rc: $(tail -n3 <<<"$said")"
ls "$work/out-good" | grep -q -- '-UNSIGNED' && fail "a signed release named UNSIGNED"
ls "$work/out-good"/*/SHA256SUMS.p7s >/dev/null 2>&1 || fail "no SHA256SUMS.p7s in a signed release"
echo "  a signing that fails publishes nothing; the same build with the right key does"
rm -rf "$work"
[ $status -eq 0 ] && echo "dist fails closed: ok"
exit $status
