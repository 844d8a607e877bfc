#!/usr/bin/env bash
# make demo: registers the module in the build's Wine prefix the way an
# installer does (regsvr32 /n /i:S), then runs the overlay host, which finds
# the handlers through the registry and COM as Explorer does.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/mingw32
run="cmake/wine-run --prefix $build/wineprefix"
dll=$($run winepath -w "$build/bin/SyncShellIconOverlay.dll" | tr -d '\r')

echo "== regsvr32 /n /i:S $dll"
$run regsvr32 /s /n /i:S "$dll"
echo
$run "$build/bin/overlay-host.exe" "$@" | tr -d '\r'
