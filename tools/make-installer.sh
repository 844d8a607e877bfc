#!/usr/bin/env bash
# Builds the setup program from a release folder with makensis:
#   tools/make-installer.sh FOLDER VERSION SETUP.EXE
# With a certificate in the environment (tools/sign-pe.sh) makensis signs the
# uninstaller before it embeds it, and the setup program once written.
# A folder without one of the two modules is refused: a setup that cannot
# install both is not built, rather than failing on users' machines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$1 version=$2 setup=$3
for arch in x86 x64; do
  for file in SyncShellIconOverlay.dll done.ico ro.ico rw.ico; do
    [ -f "$folder/$arch/$file" ] || { echo "make-installer: $folder/$arch/$file is missing" >&2; exit 1; }
  done
done
command -v makensis >/dev/null || { echo "make-installer: makensis not found (package nsis)" >&2; exit 1; }
rm -f "$setup"
signer=()
bash "$root/tools/sign-pe.sh" --check && signer=(-DSIGNER="$root/tools/sign-pe.sh")
makensis -V2 -NOCD -DVERSION="$version" -DPAYLOAD="$folder" -DOUTFILE="$setup" -DSETUP_ICON="$root/res/setup.ico" \
  "${signer[@]}" "$root/installer/SyncShellIconOverlay.nsi" || { rm -f "$setup"; exit 1; }
