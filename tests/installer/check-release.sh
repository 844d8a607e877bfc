#!/usr/bin/env bash
# What a release folder must hold before anyone installs it:
# each shipped binary stripped, with a debug link whose name and CRC match
# its file in symbols/ (so a crash dump can be symbolised), the module's
# image as the build checks it (system imports, the .def exports) and its
# version resource at the release's version; SHA256SUMS covering every file.
#   check-release.sh FOLDER VERSION
set -uo pipefail
folder=$1 version=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
status=0
fail() { echo "FAIL: $*"; status=1; }

# CRC-32 as the debug link stores it (gzip's trailer holds the same one).
crc32() { gzip -c <"$1" | tail -c8 | head -c4 | od -An -tx4 | tr -d ' \n'; }

for spec in "x86 i686-w64-mingw32" "x64 x86_64-w64-mingw32"; do
  read -r arch binutils <<<"$spec"
  [ -f "$folder/$arch/SyncShellIconOverlay.dll" ] || fail "no $arch module"
  for binary in "$folder/$arch"/*.dll "$folder/$arch"/*.exe; do
    [ -f "$binary" ] || continue
    name=${binary##*/} debug=$folder/symbols/$arch/${binary##*/}.debug
    sections=$("$binutils-objdump" -h "$binary")
    grep -q ' \.debug_' <<<"$sections" && fail "$arch/$name still carries debug sections"
    [ -f "$debug" ] || { fail "no symbols/$arch/$name.debug"; continue; }
    "$binutils-objdump" -h "$debug" | grep -q ' \.debug_info ' || fail "symbols/$arch/$name.debug has no .debug_info"
    link=$(mktemp) copy=$(mktemp)
    "$binutils-objcopy" --dump-section .gnu_debuglink="$link" "$binary" "$copy" 2>/dev/null ||
      { fail "$arch/$name has no debug link"; rm -f "$link" "$copy"; continue; }
    rm -f "$copy"
    # The section: the file name, NUL padding to four bytes, the CRC.
    linked=$(tr '\0' '\n' <"$link" | head -n1)
    [ "$linked" = "$name.debug" ] || fail "$arch/$name links to \"$linked\""
    stored=$(tail -c4 "$link" | od -An -tx4 | tr -d ' \n')
    [ "$stored" = "$(crc32 "$debug")" ] || fail "$arch/$name: debug link CRC $stored, symbols file $(crc32 "$debug")"
    rm -f "$link"
  done
  image=$(bash "$root/tests/dll/check-module-image.sh" "$binutils-objdump" "$folder/$arch/SyncShellIconOverlay.dll" \
    "$root/server/SyncShellIconOverlay.def") || fail "$arch module image: $image"
  resource=$(strings -el "$folder/$arch/SyncShellIconOverlay.dll" | grep -A1 -x FileVersion | tail -n1)
  [ "$resource" = "$version" ] || fail "$arch module's FileVersion is \"$resource\", not $version"
done

(cd "$folder" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
listed=$(wc -l <"$folder/SHA256SUMS") present=$(find "$folder" -type f ! -name SHA256SUMS | wc -l)
[ "$listed" -eq "$present" ] || fail "SHA256SUMS lists $listed files, the folder holds $present"
grep -q "shell icon overlays $version" "$folder/README.txt" || fail "README.txt is not $version's"
[ $status -eq 0 ] && echo "release $version: stripped, symbols linked, images and checksums as expected ($present files)"
exit $status
