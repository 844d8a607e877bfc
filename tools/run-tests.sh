#!/usr/bin/env bash
# The tests of `make test`, once the presets are built: the native unit tests
# and the fuzz pass (tools/run-fuzz.sh) run beside the Wine tests of the
# presets (one ctest run for all of them), whose processes spend much of
# their time waiting on Wine; the fuzz pass's lines follow ctest's.
#   run-tests.sh JOBS PRESET...
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$1
shift
mkdir -p build
JOBS=$jobs bash tools/run-fuzz.sh >build/fuzz.log 2>&1 &
fuzz=$!
status=0
echo "== ctest $*"
bash tools/run-ctest.sh "$jobs" "$@" || status=1
fuzzStatus=0
wait "$fuzz" || fuzzStatus=$?
echo "== native tests and fuzz pass (build/fuzz.log)"
cat build/fuzz.log
[ "$fuzzStatus" -eq 0 ] || status=1
exit "$status"
