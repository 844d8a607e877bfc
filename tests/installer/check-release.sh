#!/usr/bin/env bash
# What a release folder must hold before anyone installs it:
# each shipped binary stripped, with a debug link whose name and CRC match
# its file in the symbols folder beside it (so a crash dump can be
# symbolised), the module's image as the build checks it (system imports,
# the .def exports) and its version resource at the release's version;
# SHA256SUMS covering every file, of the release and of its symbols; the
# user's zip without symbols. With CA, every PE file is signed (SHA-256) by
# a certificate of that CA and time-stamped by a time-stamp server of that
# CA; without, none is signed.
#   check-release.sh FOLDER VERSION [CA]
set -uo pipefail
folder=$1 version=$2 ca=${3:-}
symbols=$folder-symbols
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
    name=${binary##*/} debug=$symbols/$arch/${binary##*/}.debug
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

for dir in "$folder" "$symbols"; do
  (cd "$dir" && sha256sum --quiet -c SHA256SUMS) || fail "${dir##*/}/SHA256SUMS does not match"
  listed=$(wc -l <"$dir/SHA256SUMS") present=$(find "$dir" -type f ! -name SHA256SUMS | wc -l)
  [ "$listed" -eq "$present" ] || fail "${dir##*/}/SHA256SUMS lists $listed files, the folder holds $present"
done
(cd "${folder%/*}" && sha256sum --quiet -c SHA256SUMS) || fail "the zips' SHA256SUMS does not match"
zip=$folder.zip
unzip -Z1 "$zip" | grep -q '\.debug$' && fail "${zip##*/} ships symbols to users"
unzip -Z1 "$zip" | grep -qx "${folder##*/}/x64/SyncShellIconOverlay.dll" || fail "${zip##*/} has no x64 module"
[ "$(unzip -Z1 "$symbols.zip" | grep -c '\.debug$')" -eq "$(find "$symbols" -name '*.debug' | wc -l)" ] ||
  fail "${symbols##*/}.zip does not hold every symbols file"

# Every PE file: the modules, the doctors, the setup program.
signed=0 unsigned=0
while IFS= read -r pe; do
  out=$(osslsigncode verify ${ca:+-CAfile "$ca" -TSA-CAfile "$ca"} -in "$pe" 2>&1)
  if grep -qx 'Succeeded' <<<"$out" && grep -q 'Message digest algorithm *: SHA256' <<<"$out"; then
    signed=$((signed + 1))
    [ -z "$ca" ] || grep -q 'Timestamp Server Signature verification: ok' <<<"$out" ||
      fail "${pe#"$folder"/} carries no valid time stamp"
  else
    unsigned=$((unsigned + 1))
    [ -z "$ca" ] || fail "${pe#"$folder"/} is not validly signed: $(grep -iE 'fail|error|No signature' <<<"$out" | head -n2 | tr '\n' ' ')"
  fi
done < <(find "$folder" -type f \( -name '*.dll' -o -name '*.exe' \) | sort)
if [ -n "$ca" ]; then
  [ $unsigned -eq 0 ] && [ $signed -ge 5 ] || fail "$signed PE files signed, $unsigned not"
  signature="$signed PE files signed (SHA-256) and time-stamped by the given CA"
else
  [ $signed -eq 0 ] || fail "$signed PE files signed in a release built without a certificate"
  signature="unsigned ($unsigned PE files)"
fi
grep -q "shell icon overlays $version" "$folder/README.txt" || fail "README.txt is not $version's"
[ $status -eq 0 ] && echo "release $version: stripped, symbols apart and linked, images and checksums as expected; $signature"
exit $status
