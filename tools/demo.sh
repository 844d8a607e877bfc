#!/usr/bin/env bash
# make demo: registers the module in the build's Wine prefix the way an
# installer does (regsvr32 /n /i:S, the 32- and the 64-bit module), makes a sample tree of sync folders
# (read-write, read-only, nested, another user's, a broken record, plain
# folders, placeholders) with EnableOverlay 1 and the log folder in the
# prefix's AppData, then runs the doctor over it: the overlay slots in
# Explorer's order, why three items have or lack an overlay, the whole
# tree in one table, the log, and a picture of one folder as Explorer would
# draw it (a PNG inside build/, whose path is the last line).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SSIO_DEMO_BUILD:-build/mingw32}
run="cmake/wine-run --prefix ${SSIO_DEMO_PREFIX:-build/wineprefix}"
cmake --build "$build" --target make-sample-tree SyncOverlayDoctor SyncShellIconOverlay >/dev/null
dll=$($run winepath -w "$build/bin/SyncShellIconOverlay.dll" | tr -d '\r')
doctor() { $run "$build/bin/SyncOverlayDoctor.exe" "$@" | tr -d '\r' || true; }
sample='C:\Veltaro Sync Demo'
png=$(pwd)/build/doctor-render.png

echo "== regsvr32 /n /i:S $dll"
$run regsvr32 /s /n /i:S "$dll"
# The 64-bit module for 64-bit Explorer, as an installer puts both.
dll64=build/mingw64/bin/SyncShellIconOverlay.dll
if [ -f "$dll64" ]; then
  dll64=$($run winepath -w "$dll64" | tr -d '\r')
  echo "== regsvr32 /n /i:S $dll64"
  $run regsvr32 /s /n /i:S "$dll64"
fi
echo
echo "== sample tree"
$run "$build/bin/make-sample-tree.exe" --overlays on "$sample" | tr -d '\r'
echo
echo "== SyncOverlayDoctor slots"
doctor slots
echo
echo "== SyncOverlayDoctor why (three items)"
doctor why "$sample\\Team\\plan.txt" "$sample\\Team\\docs\\video.mp4.qvph" "$sample\\Archive\\Year 2019\\taxes.txt"
echo
echo "== SyncOverlayDoctor why --tree"
doctor why --tree "$sample" | sed -n '/^item/,$p'
echo
echo "== SyncOverlayDoctor log --tail 8"
doctor log --tail 8
echo
echo "== SyncOverlayDoctor render"
doctor render "$sample\\Team" --out "$($run winepath -w "$png" | tr -d '\r')"
echo "$png"
