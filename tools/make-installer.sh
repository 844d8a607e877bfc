#!/usr/bin/env bash
# Builds the setup program from a release folder with makensis:
#   tools/make-installer.sh FOLDER VERSION SETUP.EXE [BUILD]
# BUILD is the fourth field of the file version (default 0). The script
# builds the removal program (Uninstall.exe, with its own version strings)
# from itself before it embeds it. With a certificate in the environment
# (tools/sign-pe.sh) makensis signs both programs once written.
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
makensis -V2 -NOCD -DVERSION="$version" -DBUILD="$build" -DSETUP_NAME="${setup##*/}" -DCOPYRIGHT="$copyright" \
  -DPAYLOAD="$folder" -DOUTFILE="$setup" -DSETUP_ICON="$root/res/setup.ico" -DHANDLER_ICONS="$nsh" "${signer[@]}" \
  "$root/installer/SyncShellIconOverlay.nsi" || { rm -f "$setup"; exit 1; }
