#!/usr/bin/env bash
# Two clean clones of one commit, in two folders of different names and
# depths, each running `tools/dist.sh` in its own build folders: the built
# x86 module (before stripping) and every file of the release, setup program
# and zip included, must be the same bytes.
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
sums_a=$(ls "$a"/dist/*/SHA256SUMS) sums_b=$(ls "$b"/dist/*/SHA256SUMS)
if cmp -s "$sums_a" "$sums_b"; then
  echo "SHA256SUMS: same ($(wc -l <"$sums_a") files)"
else
  fail "SHA256SUMS differ:"
  diff "$sums_a" "$sums_b"
fi
for zip in "$a"/dist/*.zip; do
  cmp -s "$zip" "$b/dist/${zip##*/}" && echo "${zip##*/}: same bytes" || fail "${zip##*/} differs"
done
[ $status -eq 0 ] && { echo "reproducible: ok"; rm -rf "$work"; }
exit $status
