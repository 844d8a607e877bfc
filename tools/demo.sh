#!/usr/bin/env bash
# make demo: registers the module in the build's Wine prefix the way an
# installer does (regsvr32 /n /i:S), makes a sample tree of sync folders
# (read-write, read-only, nested, another user's, a broken record, plain
# folders, placeholders) with EnableOverlay 1 and the log folder in the
# prefix's AppData, then runs the overlay host over it: which handler
# claims which item, the overlay shown, the per-item cost and why, and the
# log's last lines. A second pass shows the same tree switched off.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SSIO_DEMO_BUILD:-build/mingw32}
run="cmake/wine-run --prefix ${SSIO_DEMO_PREFIX:-build/wineprefix}"
cmake --build "$build" --target make-sample-tree overlay-host SyncShellIconOverlay >/dev/null
dll=$($run winepath -w "$build/bin/SyncShellIconOverlay.dll" | tr -d '\r')
sample='C:\Veltaro Sync Demo'

echo "== regsvr32 /n /i:S $dll"
$run regsvr32 /s /n /i:S "$dll"
echo
echo "== sample tree"
$run "$build/bin/make-sample-tree.exe" --overlays on "$sample" | tr -d '\r'
echo
$run "$build/bin/overlay-host.exe" --tree "$sample" --log-tail 12 "$@" | tr -d '\r'
echo
echo "== the same tree with EnableOverlay 0: nothing is claimed"
$run "$build/bin/make-sample-tree.exe" --overlays off | tr -d '\r'
$run "$build/bin/overlay-host.exe" --tree "$sample" | tr -d '\r' | sed -n '/^item/,$p'
$run "$build/bin/make-sample-tree.exe" --overlays on >/dev/null
