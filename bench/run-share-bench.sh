#!/usr/bin/env bash
# overlay-bench's network rows: the test share set up as the tests have it
# (tests/support/share-fixture.sh, in a folder of its own so that a test run
# may go on beside it), the bench run against it, the share taken down.
#   bench/run-share-bench.sh [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-mingw32}
dir=build/$preset/bench-share
trap 'bash tests/support/share-fixture.sh cleanup "$PWD/$dir"' EXIT
bash tests/support/share-fixture.sh setup "$PWD/$dir" "$PWD/build/wineprefix"
tests/support/share-run "$PWD/$dir" "$PWD/build/wineprefix" "build/$preset/bin/overlay-bench.exe" --share
tests/support/share-run "$PWD/$dir" "$PWD/build/wineprefix" "build/$preset/bin/overlay-share-scenarios.exe"
