#!/usr/bin/env bash
# Two clean clones of one commit, in two folders of different names and
# depths, each running `tools/dist.sh` in its own build folders: the built
# x86 module (before stripping) and every file of the release, setup program,
# MSI packages, BUILDINFO, SBOM, the signed checksum lists and zips included,
# must be the same bytes. Both sign with one throwaway
# certificate: signing is the last step for each file, and without a time
# stamp its signing time is SOURCE_DATE_EPOCH, so signed files repeat too.
# (A release signed with a time stamp differs from run to run only in the
# signatures: the unsigned module above is the same bytes all the same.)
#   reproducible-dist.sh [COMMIT] [WORK_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
commit=${1:-$(git -C "$root" rev-parse HEAD)}
work=${2:-$root/build/repro}
jobs=${JOBS:-6}
rm -rf "$work"
status=0
fail() { echo "FAIL: $*"; status=1; }

trees=("$work/a/SyncShellIconOverlay" "$work/second-tree/deeper/src")
bash "$root/tests/installer/make-test-certificate.sh" "$work/certificate"
export SIGN_CERT=$work/certificate/cert.pem SIGN_KEY=$work/certificate/key.pem
unset SIGN_PKCS12 SIGN_PASSWORD SIGN_TIMESTAMP_URL
for tree in "${trees[@]}"; do
  git clone -q --shared --no-checkout "$root" "$tree" && git -C "$tree" checkout -q "$commit" ||
    { echo "FAIL: cloning $commit into $tree"; exit 1; }
  echo "== $tree"
  (cd "$tree" && env -u SOURCE_DATE_EPOCH bash tools/dist.sh --jobs "$jobs") || { echo "FAIL: dist in $tree"; exit 1; }
done

a=${trees[0]} b=${trees[1]}
if cmp -s "$a/build/dist/x86/bin/SyncShellIconOverlay.dll" "$b/build/dist/x86/bin/SyncShellIconOverlay.dll"; then
  echo "x86 module: same bytes ($(stat -c %s "$a/build/dist/x86/bin/SyncShellIconOverlay.dll") bytes, sha256 $(sha256sum <"$a/build/dist/x86/bin/SyncShellIconOverlay.dll" | cut -c1-16)...)"
else
  fail "the x86 module differs: $(cmp "$a/build/dist/x86/bin/SyncShellIconOverlay.dll" "$b/build/dist/x86/bin/SyncShellIconOverlay.dll")"
fi
sums_a=$(ls "$a"/dist/*[0-9]/SHA256SUMS) sums_b=$(ls "$b"/dist/*[0-9]/SHA256SUMS)
if cmp -s "$sums_a" "$sums_b"; then
  echo "SHA256SUMS: same ($(wc -l <"$sums_a") files)"
else
  fail "SHA256SUMS differ:"
  diff "$sums_a" "$sums_b"
fi
cmp -s "$a/dist/SHA256SUMS" "$b/dist/SHA256SUMS" && echo "the zips' SHA256SUMS: same" || fail "the zips' SHA256SUMS differ"
for package in "$a"/dist/*/*-setup.exe "$a"/dist/*/*.msi; do
  osslsigncode verify -CAfile "$work/certificate/ca.pem" -in "$package" 2>&1 | grep -qx Succeeded ||
    fail "${package##*/} is not signed"
  cmp -s "$package" "$b/dist/${package#"$a"/dist/}" && echo "${package##*/}: same bytes" || fail "${package##*/} differs"
done
for listed in BUILDINFO SBOM.spdx SHA256SUMS.p7s; do
  cmp -s "$(ls "$a"/dist/*[0-9]/$listed)" "$(ls "$b"/dist/*[0-9]/$listed)" && echo "$listed: same bytes" || fail "$listed differs"
done
for zip in "$a"/dist/*.zip; do
  cmp -s "$zip" "$b/dist/${zip##*/}" && echo "${zip##*/}: same bytes" || fail "${zip##*/} differs"
done
[ $status -eq 0 ] && { echo "reproducible: ok"; rm -rf "$work"; }
exit $status
