#!/usr/bin/env bash
# Builds the setup program from a release folder with makensis:
#   tools/make-installer.sh FOLDER VERSION SETUP.EXE [BUILD]
# BUILD is the fourth field of the file version (default 0). The uninstaller
# that the setup embeds is given its own version strings (Uninstall.exe, its
# description) before it is signed: makensis would give it the setup's.
# With a certificate in the environment (tools/sign-pe.sh) makensis signs the
# uninstaller before it embeds it, and the setup program once written.
# A folder without one of the two modules is refused: a setup that cannot
# install both is not built, rather than failing on users' machines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$1 version=$2 setup=$3 build=${4:-0}
icons=$(bash "$root/tools/handler-icons.sh")
for arch in x86 x64; do
  for file in SyncShellIconOverlay.dll $icons; do
    [ -f "$folder/$arch/$file" ] || { echo "make-installer: $folder/$arch/$file is missing" >&2; exit 1; }
  done
done
command -v makensis >/dev/null || { echo "make-installer: makensis not found (package nsis)" >&2; exit 1; }
rm -f "$setup"
signer=()
bash "$root/tools/sign-pe.sh" --check && signer=(-DSIGNER="$root/tools/sign-pe.sh")
# The class identifiers, Approved lines and icon lines of the script, from
# the handler table.
nsh=$(mktemp -d)
trap 'rm -rf "$nsh"' EXIT
bash "$root/tools/handler-table.sh" nsis "$nsh"
copyright="Copyright (C) $(date -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" +%Y) Veltaro"
# Given before the script, so it runs before the script's own signing step.
uninstaller="!uninstfinalize 'python3 \"$root/tools/set-version-strings.py\" \"%1\" \"FileDescription=Veltaro Sync shell icon overlays uninstaller\" InternalName=Uninstall OriginalFilename=Uninstall.exe' = 0"
makensis -V2 -NOCD -DVERSION="$version" -DBUILD="$build" -DSETUP_NAME="${setup##*/}" -DCOPYRIGHT="$copyright" \
  -DPAYLOAD="$folder" -DOUTFILE="$setup" -DSETUP_ICON="$root/res/setup.ico" -DHANDLER_ICONS="$nsh" "${signer[@]}" \
  "-X$uninstaller" "$root/installer/SyncShellIconOverlay.nsi" || { rm -f "$setup"; exit 1; }
