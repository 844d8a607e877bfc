#!/usr/bin/env bash
# Builds a Windows Installer package from a release folder with wixl
# (Debian's msitools):
#   tools/make-msi.sh FOLDER VERSION BUILD ARCH PACKAGE.msi
#     ARCH x64: both modules, each registered in its own registry view;
#     ARCH x86: the x86 module alone, for 32-bit Windows (refused on 64-bit
#     Windows, where 64-bit Explorer would find no handler).
# The registry rows come from the handler table (tools/handler-table.sh),
# written as static values: no self-registration, so a repair or an
# uninstall never runs our code. The upgrade code is fixed; the product code
# is a name-based UUID of the version, the package code one of the version,
# build and SOURCE_DATE_EPOCH, which also dates the summary: two builds of one
# commit give the same bytes. A module in use is left running: Windows
# Installer writes the new one beside it and moves it into place at the
# restart (exit code 3010), while the registry already names the final path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$1 version=$2 build=$3 arch=$4 package=$5
fail() { echo "make-msi: $*" >&2; exit 1; }
[ -n "${SOURCE_DATE_EPOCH:-}" ] || fail "SOURCE_DATE_EPOCH is not set"
command -v wixl >/dev/null || fail "wixl not found (package wixl)"
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version $version is not X.Y.Z"
[[ $build =~ ^[0-9]+$ ]] && [ "$build" -le 65535 ] || fail "build number $build is not 0..65535"

product="Veltaro Sync"
upgradeCode="{17B5ECCF-200D-4AD9-B294-C6A79787CBF3}"
arp='Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltaro Sync Shell Icon Overlays'
approved='Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved'
overlays='Software\Microsoft\Windows\CurrentVersion\Explorer\ShellIconOverlayIdentifiers'
# Name-based (SHA-1) UUIDs in the upgrade code's namespace.
uuid() { python3 -c 'import sys, uuid; print("{%s}" % str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' "$upgradeCode" "$1"; }
xml() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' <<<"$1"; }

case $arch in
  x64) archs="x86 x64" programFiles=ProgramFiles64Folder win64=yes ;;
  x86) archs=x86 programFiles=ProgramFilesFolder win64=no ;;
  *) fail "ARCH is x64 or x86, not $arch" ;;
esac
icons=$(bash "$root/tools/handler-table.sh" icons)
rows=$(bash "$root/tools/handler-table.sh" rows)
for a in $archs; do
  for file in SyncShellIconOverlay.dll $icons; do
    [ -f "$folder/$a/$file" ] || fail "$folder/$a/$file is missing"
  done
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wxs=$work/package.wxs
productCode=$(uuid "ProductCode $version $arch")
packageCode=$(uuid "PackageCode $version.$build $arch $SOURCE_DATE_EPOCH")
refs=(InstallFolder)
{
  cat <<XML
<?xml version="1.0" encoding="utf-8"?>
<!-- Made by tools/make-msi.sh from the release folder and res/handlers.tsv. -->
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="$productCode" Name="$product shell icon overlays" Language="1033" Version="$version.$build"
           Manufacturer="Veltaro" UpgradeCode="$upgradeCode">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine" Manufacturer="Veltaro"
             Description="$product shell icon overlays $version ($arch)"/>
    <Media Id="1" Cabinet="payload.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of $product shell icon overlays is installed: nothing changed."/>
    <Property Id="ARPHELPLINK" Value="https://veltaro.com/sync/help"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <!-- A silent install never restarts the machine by itself: 3010 tells
         the deployment tool, which chooses when. -->
    <Property Id="REBOOT" Value="ReallySuppress"/>
    <Property Id="SETUPINSTALLED">
      <RegistrySearch Id="SetupEntry" Root="HKLM" Key="$(xml "$arp")" Name="UninstallString" Type="raw" Win64="$win64"/>
    </Property>
    <Condition Message="$product shell icon overlays are installed by their setup program: remove them in Apps (or run its uninstaller) before installing this package.">NOT SETUPINSTALLED OR Installed</Condition>
XML
  if [ "$arch" = x86 ]; then
    cat <<XML
    <Condition Message="This package is for 32-bit Windows; on 64-bit Windows install SyncShellIconOverlay-$version-x64.msi, which holds both modules.">NOT VersionNT64</Condition>
XML
  fi
  cat <<XML
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="$programFiles">
        <Directory Id="INSTALLDIR" Name="$product">
          <!-- The folder itself, so that the removal takes it away too. -->
          <Component Id="InstallFolder" Guid="$(uuid "component install folder $arch")" Win64="$win64">
            <CreateFolder/>
            <RemoveFolder Id="InstallFolder" On="uninstall"/>
          </Component>
XML
  for a in $archs; do
    A=${a^^}
    if [ "$a" = x64 ]; then w=yes; else w=no; fi
    echo "          <Directory Id=\"DIR_$A\" Name=\"$a\">"
    # The module and its class keys: the class keys name the module's file,
    # so they come and go with it.
    echo "            <Component Id=\"Module_$A\" Guid=\"$(uuid "component $a module")\" Win64=\"$w\">"
    echo "              <File Id=\"Module_$A\" Name=\"SyncShellIconOverlay.dll\" Source=\"$a/SyncShellIconOverlay.dll\" KeyPath=\"yes\"/>"
    while IFS=$'\t' read -r _ classId suffix _ _ _ _ _ description; do
      key="Software\\Classes\\CLSID\\$classId"
      echo "              <RegistryValue Root=\"HKLM\" Key=\"$key\" Type=\"string\" Value=\"!$product $version$suffix\"/>"
      echo "              <RegistryValue Root=\"HKLM\" Key=\"$key\\InprocServer32\" Type=\"string\" Value=\"[#Module_$A]\"/>"
      echo "              <RegistryValue Root=\"HKLM\" Key=\"$key\\InprocServer32\" Name=\"ThreadingModel\" Type=\"string\" Value=\"Apartment\"/>"
      echo "              <RegistryValue Root=\"HKLM\" Key=\"$(xml "$approved")\" Name=\"$classId\" Type=\"string\" Value=\"$product $(xml "$description")\"/>"
    done <<<"$rows"
    echo "            </Component>"
    # The overlay identifiers carry the version in their names: a component
    # of each version's own.
    echo "            <Component Id=\"Overlays_$A\" Guid=\"$(uuid "component $a overlay identifiers $version")\" Win64=\"$w\">"
    first=yes
    while IFS=$'\t' read -r _ classId suffix _; do
      echo "              <RegistryValue Root=\"HKLM\" Key=\"$overlays\\!$product $version$suffix\" Type=\"string\" Value=\"$classId\"$([ $first = yes ] && echo ' KeyPath="yes"')/>"
      first=no
    done <<<"$rows"
    echo "            </Component>"
    refs+=("Module_$A" "Overlays_$A")
    for icon in $icons; do
      id="Icon_${A}_${icon%.ico}"
      echo "            <Component Id=\"$id\" Guid=\"$(uuid "component $a $icon")\" Win64=\"$w\">"
      echo "              <File Id=\"$id\" Name=\"$icon\" Source=\"$a/$icon\" KeyPath=\"yes\"/>"
      echo "            </Component>"
      refs+=("$id")
    done
    if [ -f "$folder/$a/SyncOverlayDoctor.exe" ]; then
      echo "            <Component Id=\"Doctor_$A\" Guid=\"$(uuid "component $a doctor")\" Win64=\"$w\">"
      echo "              <File Id=\"Doctor_$A\" Name=\"SyncOverlayDoctor.exe\" Source=\"$a/SyncOverlayDoctor.exe\" KeyPath=\"yes\"/>"
      echo "            </Component>"
      refs+=("Doctor_$A")
    fi
    echo "          </Directory>"
  done
  cat <<XML
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Overlays" Level="1">
XML
  for ref in "${refs[@]}"; do echo "      <ComponentRef Id=\"$ref\"/>"; done
  cat <<XML
    </Feature>
  </Product>
</Wix>
XML
} >"$wxs"

# The cabinet records each file's date.
find "$folder" -type f -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$package"
# wixl takes sources relative to where it runs.
(cd "$folder" && wixl -a "$arch" -o "$work/package.msi" "$wxs") 2> >(grep -v -e 'no property named' -e '^$' >&2) ||
  fail "wixl failed on $wxs"
# wixl leaves the File table's versions empty; Windows Installer would then
# compare our modules as unversioned files by date. Each PE file gets the
# version its own resource states.
fileVersion() {
  python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
# VS_FIXEDFILEINFO follows its block key, padded to four bytes; the
# signature alone also occurs in code that reads versions.
key = "VS_VERSION_INFO\0".encode("utf-16-le")
at = data.find(key)
while at >= 0 and data[at + 32:at + 40].find(struct.pack("<I", 0xFEEF04BD)) < 0:
    at = data.find(key, at + 1)
if at < 0: sys.exit("no version resource in " + sys.argv[1])
at += 32 + data[at + 32:at + 40].find(struct.pack("<I", 0xFEEF04BD))
ms, ls = struct.unpack_from("<II", data, at + 8)
print("%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))' "$1"
}
for a in $archs; do
  for pe in "Module_${a^^} SyncShellIconOverlay.dll" "Doctor_${a^^} SyncOverlayDoctor.exe"; do
    read -r id file <<<"$pe"
    [ -f "$folder/$a/$file" ] || continue
    v=$(fileVersion "$folder/$a/$file")
    msibuild "$work/package.msi" -q "UPDATE \`File\` SET \`Version\`='$v', \`Language\`='1033' WHERE \`File\`='$id'" ||
      fail "setting the version of $id"
  done
done
python3 "$root/tools/msi-summary.py" "$work/package.msi" "$packageCode" "$SOURCE_DATE_EPOCH"
[ -z "${MSI_KEEP_WXS:-}" ] || cp "$wxs" "${package%.msi}.wxs"
mv "$work/package.msi" "$package"
