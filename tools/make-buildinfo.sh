#!/usr/bin/env bash
# Writes how a release was made into its folder, after every shipped file is
# in place and signed:
#   BUILDINFO   the commit, whether the tree was clean, the version and build
#               number, SOURCE_DATE_EPOCH, signed or not, and the versions of
#               the toolchain (tools/toolchain.sh) and of each tool as it
#               names itself;
#   SBOM.spdx   an SPDX 2.3 bill of what ships: our files with their
#               checksums, and what the toolchain put into them (the static
#               GCC runtime, the mingw-w64 CRT and winpthreads, the NSIS stub
#               and the plug-ins the setup program uses).
#   tools/make-buildinfo.sh FOLDER VERSION BUILD COMMIT DIRTY SIGNED
# Neither holds a path or a time of its own, so two builds of one commit
# write the same bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$1 version=$2 build=$3 commit=$4 dirty=$5 signed=$6
pkg() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo unknown; }
first() { "$@" 2>&1 | head -n1 || true; }

{
  echo "Format: 1"
  echo "Source: SyncShellIconOverlay"
  echo "Version: $version"
  echo "Build-Number: $build"
  echo "File-Version: $version.$build"
  echo "Commit: $commit"
  echo "Dirty: $dirty"
  echo "Source-Date-Epoch: $SOURCE_DATE_EPOCH"
  echo "Signed: $signed"
  echo "Build-Architecture: $(dpkg --print-architecture)"
  echo "Build-Distribution: $(. /etc/os-release && echo "$ID $VERSION_ID")"
  echo "Tools:"
  for t in i686-w64-mingw32-g++-posix i686-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-win32 \
           i686-w64-mingw32-ld x86_64-w64-mingw32-ld; do
    echo " $t: $(first "$t" --version)"
  done
  echo " makensis: $(first makensis -VERSION)"
  echo " osslsigncode: $(first osslsigncode --version)"
  echo " wixl: $(first wixl --version)"
  echo " openssl: $(first openssl version)"
  echo " cmake: $(first cmake --version)"
  echo "Packages:"
  while IFS= read -r p; do echo " $p $(pkg "$p")"; done < <(bash "$root/tools/toolchain.sh" packages)
  differences=$(bash "$root/tools/toolchain.sh" check 2>&1 || true)
  echo "Toolchain-Differences:${differences:+$'\n'}$(sed 's/^toolchain: / /' <<<"$differences")"
  [ -n "$differences" ] || echo " none: every package at its pinned version"
} >"$folder/BUILDINFO"

# The plug-ins the setup program calls (Name::Function in its script), as
# NSIS packs them into it.
plugins=$(grep -oE '(^|[[:space:]])[A-Za-z][A-Za-z0-9]*::[A-Za-z]' "$root/installer/SyncShellIconOverlay.nsi" |
  sed -e 's/^[[:space:]]*//' -e 's/::.*//' | sort -u |
  while read -r plugin; do [ -f "/usr/share/nsis/Plugins/x86-unicode/$plugin.dll" ] && echo "$plugin"; done || true)
created=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)
gcc=$(pkg gcc-mingw-w64-base) crt=$(pkg mingw-w64-common) nsis=$(pkg nsis-common)
{
  cat <<SPDX
SPDXVersion: SPDX-2.3
DataLicense: CC0-1.0
SPDXID: SPDXRef-DOCUMENT
DocumentName: SyncShellIconOverlay-$version
DocumentNamespace: https://veltaro.com/sync/spdx/SyncShellIconOverlay-$version.$build-$commit
Creator: Organization: Veltaro
Creator: Tool: tools/make-buildinfo.sh
Created: $created

PackageName: SyncShellIconOverlay
SPDXID: SPDXRef-Package-SyncShellIconOverlay
PackageVersion: $version.$build
PackageSupplier: Organization: Veltaro
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: true
PackageVerificationCode: @VERIFICATION@
PackageLicenseConcluded: NOASSERTION
PackageLicenseInfoFromFiles: NOASSERTION
PackageLicenseDeclared: NOASSERTION
PackageCopyrightText: Copyright Veltaro
PackageComment: <text>Commit $commit. The shell extension module, the doctor tool, the setup program and the Windows Installer packages.</text>

PackageName: GCC runtime (libgcc, libstdc++), linked statically
SPDXID: SPDXRef-Package-gcc-runtime
PackageVersion: $gcc
PackageSupplier: Organization: Debian (gcc-mingw-w64)
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageLicenseConcluded: GPL-3.0-or-later WITH GCC-exception-3.1
PackageLicenseDeclared: GPL-3.0-or-later WITH GCC-exception-3.1
PackageCopyrightText: NOASSERTION

PackageName: mingw-w64 CRT and import libraries
SPDXID: SPDXRef-Package-mingw-w64-crt
PackageVersion: $crt
PackageSupplier: Organization: Debian (mingw-w64)
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageLicenseConcluded: ZPL-2.1
PackageLicenseDeclared: ZPL-2.1
PackageCopyrightText: NOASSERTION

PackageName: mingw-w64 winpthreads, linked statically into SyncOverlayDoctor.exe
SPDXID: SPDXRef-Package-winpthreads
PackageVersion: $crt
PackageSupplier: Organization: Debian (mingw-w64)
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageLicenseConcluded: MIT
PackageLicenseDeclared: MIT
PackageCopyrightText: NOASSERTION

PackageName: NSIS installer stub (exehead)
SPDXID: SPDXRef-Package-nsis-stub
PackageVersion: $nsis
PackageSupplier: Organization: Debian (nsis)
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageLicenseConcluded: Zlib AND CPL-1.0
PackageLicenseDeclared: Zlib AND CPL-1.0
PackageCopyrightText: NOASSERTION
SPDX
  for plugin in $plugins; do
    cat <<SPDX

PackageName: NSIS plug-in $plugin.dll
SPDXID: SPDXRef-Package-nsis-plugin-$plugin
PackageVersion: $nsis
PackageSupplier: Organization: Debian (nsis)
PackageDownloadLocation: NOASSERTION
FilesAnalyzed: false
PackageLicenseConcluded: Zlib
PackageLicenseDeclared: Zlib
PackageCopyrightText: NOASSERTION
SPDX
  done
  echo
  echo "Relationship: SPDXRef-DOCUMENT DESCRIBES SPDXRef-Package-SyncShellIconOverlay"
  for dep in gcc-runtime mingw-w64-crt winpthreads nsis-stub; do
    echo "Relationship: SPDXRef-Package-SyncShellIconOverlay CONTAINS SPDXRef-Package-$dep"
  done
  for plugin in $plugins; do echo "Relationship: SPDXRef-Package-SyncShellIconOverlay CONTAINS SPDXRef-Package-nsis-plugin-$plugin"; done
  n=0
  while IFS= read -r file; do
    n=$((n + 1))
    echo
    echo "FileName: ./$file"
    echo "SPDXID: SPDXRef-File-$n"
    echo "FileChecksum: SHA1: $(sha1sum <"$folder/$file" | cut -d' ' -f1)"
    echo "FileChecksum: SHA256: $(sha256sum <"$folder/$file" | cut -d' ' -f1)"
    echo "LicenseConcluded: NOASSERTION"
    echo "LicenseInfoInFile: NOASSERTION"
    echo "FileCopyrightText: NOASSERTION"
    echo "Relationship: SPDXRef-Package-SyncShellIconOverlay CONTAINS SPDXRef-File-$n"
  done < <(cd "$folder" && find . -type f ! -name BUILDINFO ! -name SBOM.spdx ! -name 'SHA256SUMS*' | sed 's,^\./,,' | sort)
} >"$folder/SBOM.spdx.tmp"
# SPDX's package verification code: the SHA-1 of the sorted SHA-1s of the files.
code=$(grep '^FileChecksum: SHA1: ' "$folder/SBOM.spdx.tmp" | cut -d' ' -f3 | sort | tr -d '\n' | sha1sum | cut -d' ' -f1)
sed "s/@VERIFICATION@/$code/" "$folder/SBOM.spdx.tmp" >"$folder/SBOM.spdx"
rm -f "$folder/SBOM.spdx.tmp"
