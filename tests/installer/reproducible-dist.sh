#!/usr/bin/env bash
# Two builds of one commit, in two folders of different names and depths,
# each running `tools/dist.sh` in its own build folders: the built x86
# module (before stripping) and every file of the release, setup program,
# MSI packages, BUILDINFO, SBOM, the signed checksum lists and zips included,
# must be the same bytes. Both sign with one throwaway certificate: signing
# is the last step for each file, and without a time stamp its signing time
# is SOURCE_DATE_EPOCH, so signed files repeat too. (A release signed with a
# time stamp differs from run to run only in the signatures: the unsigned
# module above is the same bytes all the same.)
#   reproducible-dist.sh [COMMIT] [WORK_DIR]   two clean clones
# CI builds the release in its own clean clone anyway (`make installer-test`
# builds it twice in build/dist, the second time at another version), so
# there the first build is that clone's, which spares a whole build of both
# architectures on a small machine:
#   reproducible-dist.sh --second [WORK_DIR]   the second clone only, of HEAD
#                                              (beside the tests)
#   reproducible-dist.sh --compare [WORK_DIR]  then, after the installer test:
#                                              this checkout, which must be
#                                              clean, signs its release again
#                                              from build/dist (only what
#                                              carries the version is built
#                                              again) and is compared
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mode=both
case ${1:-} in --second) mode=second; shift ;; --compare) mode=compare; shift ;; esac
if [ $mode = both ]; then
  commit=${1:-$(git -C "$root" rev-parse HEAD)}
  work=${2:-$root/build/repro}
else
  commit=$(git -C "$root" rev-parse HEAD)
  work=${1:-$root/build/repro}
fi
jobs=${JOBS:-6}
status=0
fail() { echo "FAIL: $*"; status=1; }

second=$work/second-tree/deeper/src
if [ $mode != compare ]; then
  rm -rf "$work"
  bash "$root/tests/installer/make-test-certificate.sh" "$work/certificate"
fi
export SIGN_CERT=$work/certificate/cert.pem SIGN_KEY=$work/certificate/key.pem
unset SIGN_PKCS12 SIGN_PASSWORD SIGN_TIMESTAMP_URL

# clone_and_dist TREE: a clean clone of the commit, its release built in
# TREE/build/dist and published in TREE/dist.
clone_and_dist() {
  git clone -q --shared --no-checkout "$root" "$1" && git -C "$1" checkout -q "$commit" ||
    { echo "FAIL: cloning $commit into $1"; exit 1; }
  echo "== $1"
  (cd "$1" && env -u SOURCE_DATE_EPOCH bash tools/dist.sh --jobs "$jobs") || { echo "FAIL: dist in $1"; exit 1; }
}

case $mode in
both)
  first=$work/a/SyncShellIconOverlay
  clone_and_dist "$first"
  clone_and_dist "$second"
  a_build=$first/build/dist a_out=$first/dist
  ;;
second)
  clone_and_dist "$second"
  exit 0
  ;;
compare)
  [ -f "$second/dist/SHA256SUMS" ] || { echo "FAIL: no second tree in $work (run --second first)"; exit 1; }
  [ "$(git -C "$second" rev-parse HEAD)" = "$commit" ] || { echo "FAIL: the second tree is not of $commit"; exit 1; }
  echo "== $root (build/dist)"
  a_build=$root/build/dist a_out=$work/checkout-dist
  rm -rf "$a_out"
  (cd "$root" && env -u SOURCE_DATE_EPOCH bash tools/dist.sh --jobs "$jobs" --out "$a_out") ||
    { echo "FAIL: dist in $root"; exit 1; }
  ;;
esac

b_build=$second/build/dist b_out=$second/dist
if cmp -s "$a_build/x86/bin/SyncShellIconOverlay.dll" "$b_build/x86/bin/SyncShellIconOverlay.dll"; then
  echo "x86 module: same bytes ($(stat -c %s "$a_build/x86/bin/SyncShellIconOverlay.dll") bytes, sha256 $(sha256sum <"$a_build/x86/bin/SyncShellIconOverlay.dll" | cut -c1-16)...)"
else
  fail "the x86 module differs: $(cmp "$a_build/x86/bin/SyncShellIconOverlay.dll" "$b_build/x86/bin/SyncShellIconOverlay.dll")"
fi
sums_a=$(ls "$a_out"/*[0-9]/SHA256SUMS) sums_b=$(ls "$b_out"/*[0-9]/SHA256SUMS)
if cmp -s "$sums_a" "$sums_b"; then
  echo "SHA256SUMS: same ($(wc -l <"$sums_a") files)"
else
  fail "SHA256SUMS differ:"
  diff "$sums_a" "$sums_b"
fi
cmp -s "$a_out/SHA256SUMS" "$b_out/SHA256SUMS" && echo "the zips' SHA256SUMS: same" || fail "the zips' SHA256SUMS differ"
for package in "$a_out"/*/*-setup.exe "$a_out"/*/*.msi; do
  osslsigncode verify -CAfile "$work/certificate/ca.pem" -in "$package" 2>&1 | grep -qx Succeeded ||
    fail "${package##*/} is not signed"
  cmp -s "$package" "$b_out/${package#"$a_out"/}" && echo "${package##*/}: same bytes" || fail "${package##*/} differs"
done
for listed in BUILDINFO SBOM.spdx SHA256SUMS.p7s; do
  cmp -s "$(ls "$a_out"/*[0-9]/$listed)" "$(ls "$b_out"/*[0-9]/$listed)" && echo "$listed: same bytes" || fail "$listed differs"
done
for zip in "$a_out"/*.zip; do
  cmp -s "$zip" "$b_out/${zip##*/}" && echo "${zip##*/}: same bytes" || fail "${zip##*/} differs"
done
[ $status -eq 0 ] && { echo "reproducible: ok"; rm -rf "$work"; }
exit $status
