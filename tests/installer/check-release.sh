#!/usr/bin/env bash
# What a release folder must hold before anyone installs it:
# each shipped binary stripped, with a debug link whose name and CRC match
# its file in the symbols folder beside it (so a crash dump can be
# symbolised), the module's image as the build checks it (system imports,
# the .def exports) and its version resource at the release's version;
# SHA256SUMS covering every file, of the release and of its symbols; the
# user's zip without symbols; both MSI packages at the release's version;
# BUILDINFO naming the commit and a clean tree, SBOM.spdx listing every file
# with its checksum. With CA, every PE file and package is signed (SHA-256)
# by a certificate of that CA and time-stamped by a time-stamp server of
# that CA, and the checksum lists carry CMS signatures of that CA; without,
# none is signed and every name says UNSIGNED.
#   check-release.sh FOLDER VERSION [CA]
set -uo pipefail
# A command's output is searched as a here-string, never as `cmd | grep -q`:
# under pipefail that fails when grep stops reading before cmd has written
# all of it (SIGPIPE), and so hides a match under `!` or `&& fail`.
folder=$1 version=$2 ca=${3:-}
symbols=$folder-symbols
root=$(cd "$(dirname "$0")/../.." && pwd)
status=0
fail() { echo "FAIL: $*"; status=1; }

# CRC-32 as the debug link stores it (gzip's trailer holds the same one).
crc32() { gzip -c <"$1" | tail -c8 | head -c4 | od -An -tx4 | tr -d ' \n'; }

# How it was made: the version and build that the files carry.
buildinfo=$folder/BUILDINFO
build=$(sed -n 's/^Build-Number: //p' "$buildinfo" 2>/dev/null)
file_version=$version.$build
[ -n "$build" ] || fail "no BUILDINFO with a Build-Number"
grep -qx "Version: $version" "$buildinfo" || fail "BUILDINFO is not $version's"
grep -qE '^Commit: [0-9a-f]{40}$' "$buildinfo" || fail "BUILDINFO names no commit"
grep -qx "Dirty: no" "$buildinfo" || fail "BUILDINFO: not built from a clean tree"
for tool in makensis osslsigncode wixl i686-w64-mingw32-ld; do
  grep -q "^ $tool: ." "$buildinfo" || fail "BUILDINFO has no version of $tool"
done
grep -qE '^ mingw-w64-i686-dev [0-9]' "$buildinfo" || fail "BUILDINFO has no mingw CRT version"
sbom=$folder/SBOM.spdx
grep -qx "SPDXVersion: SPDX-2.3" "$sbom" || fail "no SPDX 2.3 SBOM"
for part in gcc-runtime mingw-w64-crt nsis-stub nsis-plugin-System; do
  grep -qx "SPDXID: SPDXRef-Package-$part" "$sbom" || fail "the SBOM lists no $part"
done
while IFS= read -r shipped; do
  grep -A3 -xF "FileName: ./$shipped" "$sbom" | grep -qx "FileChecksum: SHA256: $(sha256sum <"$folder/$shipped" | cut -d' ' -f1)" ||
    fail "the SBOM does not list $shipped with its checksum"
done < <(cd "$folder" && find . -type f ! -name BUILDINFO ! -name SBOM.spdx ! -name 'SHA256SUMS*' | sed 's,^\./,,')

# The packages: the release's version, our upgrade code, both modules in
# the x64 one.
for arch in x64 x86; do
  msi=$(ls "$folder"/*-"$arch".msi 2>/dev/null)
  [ -f "$msi" ] || { fail "no $arch MSI"; continue; }
  properties=$(msiinfo export "$msi" Property | tr -d '\r')
  grep -qx "ProductVersion	$file_version" <<<"$properties" || fail "${msi##*/} is not version $file_version"
  grep -qx "UpgradeCode	{17B5ECCF-200D-4AD9-B294-C6A79787CBF3}" <<<"$properties" || fail "${msi##*/} has another upgrade code"
done
[ "$(msiinfo export "$folder"/*-x64.msi File | grep -c '	SyncShellIconOverlay.dll	')" -eq 2 ] ||
  fail "the x64 MSI does not hold both modules"

for spec in "x86 i686-w64-mingw32" "x64 x86_64-w64-mingw32"; do
  read -r arch binutils <<<"$spec"
  [ -f "$folder/$arch/SyncShellIconOverlay.dll" ] || fail "no $arch module"
  for binary in "$folder/$arch"/*.dll "$folder/$arch"/*.exe; do
    [ -f "$binary" ] || continue
    name=${binary##*/} debug=$symbols/$arch/${binary##*/}.debug
    sections=$("$binutils-objdump" -h "$binary")
    grep -q ' \.debug_' <<<"$sections" && fail "$arch/$name still carries debug sections"
    [ -f "$debug" ] || { fail "no symbols/$arch/$name.debug"; continue; }
    grep -q ' \.debug_info ' <<<"$("$binutils-objdump" -h "$debug")" || fail "symbols/$arch/$name.debug has no .debug_info"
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
  for binary in SyncShellIconOverlay.dll SyncOverlayDoctor.exe; do
    [ -f "$folder/$arch/$binary" ] || continue
    resource=$(strings -el "$folder/$arch/$binary" | grep -A1 -x FileVersion | tail -n1)
    [ "$resource" = "$file_version" ] || fail "$arch/$binary's FileVersion is \"$resource\", not $file_version"
    strings -el "$folder/$arch/$binary" | grep -A1 -x LegalCopyright | tail -n1 | grep -qE '^Copyright \(C\) [0-9]{4} Veltaro$' ||
      fail "$arch/$binary has no LegalCopyright"
  done
done

for dir in "$folder" "$symbols"; do
  (cd "$dir" && sha256sum --quiet -c SHA256SUMS) || fail "${dir##*/}/SHA256SUMS does not match"
  listed=$(wc -l <"$dir/SHA256SUMS") present=$(find "$dir" -type f ! -name SHA256SUMS ! -name SHA256SUMS.p7s | wc -l)
  [ "$listed" -eq "$present" ] || fail "${dir##*/}/SHA256SUMS lists $listed files, the folder holds $present"
done
(cd "${folder%/*}" && sha256sum --quiet -c SHA256SUMS) || fail "the zips' SHA256SUMS does not match"
zip=$folder.zip
grep -q '\.debug$' <<<"$(unzip -Z1 "$zip")" && fail "${zip##*/} ships symbols to users"
grep -qx "${folder##*/}/x64/SyncShellIconOverlay.dll" <<<"$(unzip -Z1 "$zip")" || fail "${zip##*/} has no x64 module"
[ "$(unzip -Z1 "$symbols.zip" | grep -c '\.debug$')" -eq "$(find "$symbols" -name '*.debug' | wc -l)" ] ||
  fail "${symbols##*/}.zip does not hold every symbols file"

# Every PE file and package: the modules, the doctors, the setup program, the MSIs.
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
done < <(find "$folder" -type f \( -name '*.dll' -o -name '*.exe' -o -name '*.msi' \) | sort)
if [ -n "$ca" ]; then
  [ $unsigned -eq 0 ] && [ $signed -ge 7 ] || fail "$signed PE files and packages signed, $unsigned not"
  for sums in "$folder/SHA256SUMS" "${folder%/*}/SHA256SUMS"; do
    openssl cms -verify -binary -inform DER -in "$sums.p7s" -content "$sums" -CAfile "$ca" -purpose any -out /dev/null 2>/dev/null ||
      fail "${sums#"${folder%/*}"/}.p7s is not a valid signature of the given CA"
  done
  [[ ${folder##*/} != *UNSIGNED* ]] || fail "a signed release named UNSIGNED"
  signature="$signed PE files and packages signed (SHA-256) and time-stamped by the given CA, both SHA256SUMS signed"
else
  [ $signed -eq 0 ] || fail "$signed PE files signed in a release built without a certificate"
  [ ! -e "$folder/SHA256SUMS.p7s" ] || fail "an unsigned release with a SHA256SUMS signature"
  for artefact in "$folder" "$folder".zip "$symbols.zip" "$folder"/*.exe "$folder"/*.msi; do
    [[ ${artefact##*/} == *-UNSIGNED* ]] || fail "${artefact##*/} does not say UNSIGNED"
  done
  signature="unsigned ($unsigned PE files and packages), every name saying so"
fi
grep -q "shell icon overlays $version" "$folder/README.txt" || fail "README.txt is not $version's"
[ $status -eq 0 ] && echo "release $version: stripped, symbols apart and linked, images and checksums as expected; $signature"
exit $status
