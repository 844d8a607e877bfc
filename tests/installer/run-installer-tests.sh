#!/usr/bin/env bash
# `make installer-test`: builds version B of the release from the same
# sources (A's version with the patch number plus one) next to the release A
# that `make dist` made, checks both release folders, then runs the
# installer cases under Wine.
#   run-installer-tests.sh [CASE...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-6}
shopt -s nullglob
releases=("$root"/dist/SyncShellIconOverlay-*/)
[ ${#releases[@]} -eq 1 ] || { echo "installer-test: expected one release in dist/ (make dist), found ${#releases[@]}" >&2; exit 1; }
dist_a=${releases[0]%/}
version_a=${dist_a##*-}
version_b=${version_a%.*}.$((${version_a##*.} + 1))
bash "$root/tools/dist.sh" --jobs "$jobs" --version "$version_b" --out "$root/build/upgrade/dist" --build "$root/build/upgrade"
bash "$root/tests/installer/check-release.sh" "$dist_a" "$version_a"
bash "$root/tests/installer/check-release.sh" "$root/build/upgrade/dist/SyncShellIconOverlay-$version_b" "$version_b"
exec bash "$root/tests/installer/installer-e2e.sh" "$dist_a" "$root/build/upgrade/dist/SyncShellIconOverlay-$version_b" \
  "$root/build/mingw32/bin" "$root/build/mingw64/bin" "$root/build/wineprefix" "$root/build/installer-e2e" "$@"
