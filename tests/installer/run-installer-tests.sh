#!/usr/bin/env bash
# `make installer-test`: builds version B of the release from the same
# sources (A's version with the patch number plus one) next to the release A
# that `make dist` made, signed with a throwaway certificate made here and
# time-stamped by a time-stamp server of the same throwaway CA on 127.0.0.1,
# checks both release folders (B's signatures and time stamps too), then
# runs the setup program's cases and the packages' (MSI) cases under Wine.
# B is built in A's build folders: only what carries the version is compiled
# again (a later `make dist` goes back).
#   run-installer-tests.sh [CASE...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-6}
shopt -s nullglob
releases=()
for dir in "$root"/dist/SyncShellIconOverlay-*/; do
  [[ $dir == *-symbols/ ]] || releases+=("$dir")
done
[ ${#releases[@]} -eq 1 ] || { echo "installer-test: expected one release in dist/ (make dist), found ${#releases[@]}" >&2; exit 1; }
dist_a=${releases[0]%/}
version_a=$(sed -n 's/^SyncShellIconOverlay-\([0-9]*\.[0-9]*\.[0-9]*\)\(-UNSIGNED\)\{0,1\}$/\1/p' <<<"${dist_a##*/}")
[ -n "$version_a" ] || { echo "installer-test: no version in ${dist_a##*/}" >&2; exit 1; }
version_b=${version_a%.*}.$((${version_a##*.} + 1))
certificates=$root/build/upgrade/test-certificate
rm -rf "$certificates"
bash "$root/tests/installer/make-test-certificate.sh" "$certificates"
python3 "$root/tests/installer/serve-timestamps.py" "$certificates/tsa.cnf" >"$certificates/port" &
tsa=$!
trap 'kill $tsa 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$certificates/port" ] && break; sleep 0.1; done
SIGN_CERT=$certificates/cert.pem SIGN_KEY=$certificates/key.pem SIGN_PKCS12= \
  SIGN_TIMESTAMP_URL=http://127.0.0.1:$(cat "$certificates/port")/ \
  bash "$root/tools/dist.sh" --jobs "$jobs" --version "$version_b" --out "$root/build/upgrade/dist" --build "$root/build/dist"
kill $tsa
trap - EXIT
dist_b=$root/build/upgrade/dist/SyncShellIconOverlay-$version_b
bash "$root/tests/installer/check-release.sh" "$dist_a" "$version_a"
# The build itself: what it refuses, and that a refused build publishes nothing.
JOBS=$jobs bash "$root/tests/installer/dist-fails-closed.sh" "$root/build/dist-checks"
bash "$root/tests/installer/check-release.sh" "$dist_b" "$version_b" "$certificates/ca.pem"
# CASE names a case of either script: setup cases run in installer-e2e.sh,
# msi-* and version-resources in packages-e2e.sh.
setup_cases=() package_cases=()
for c in "$@"; do
  case $c in msi-*|version-resources) package_cases+=("$c") ;; *) setup_cases+=("$c") ;; esac
done
status=0
if [ $# -eq 0 ] || [ ${#setup_cases[@]} -gt 0 ]; then
  SIGN_CA=$certificates/ca.pem bash "$root/tests/installer/installer-e2e.sh" "$dist_a" "$dist_b" \
    "$root/build/mingw32/bin" "$root/build/mingw64/bin" "$root/build/wineprefix" "$root/build/installer-e2e" \
    "${setup_cases[@]}" || status=1
fi
if [ $# -eq 0 ] || [ ${#package_cases[@]} -gt 0 ]; then
  SIGN_CA=$certificates/ca.pem bash "$root/tests/installer/packages-e2e.sh" "$dist_a" "$dist_b" \
    "$root/build/mingw32/bin" "$root/build/mingw64/bin" "$root/build/wineprefix" "$root/build/packages-e2e" \
    "${package_cases[@]}" || status=1
fi
exit $status
