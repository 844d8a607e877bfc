#!/usr/bin/env bash
# Runs the tests of one or more presets in one ctest run, and the failed ones
# once more.
#   run-ctest.sh JOBS PRESET...
# One run, not one per preset: the scheduler keeps every job busy across
# the presets, where a run per preset waited on its last long tests with
# the next preset's not started. The tests that must run alone (RUN_SERIAL)
# then run alone in the whole run. ctest reads build/CTestTestfile.cmake,
# written here, which names the presets' build folders.
# A test that fails and then passes on the second run does not fail the run,
# but it is named here as flaky, with the exit code of its first run, so a
# test that starts to fail now and then is seen. A test that fails twice
# fails the run. Both are named with their preset: "mingw64: Unload.X".
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$1
shift
[ $# -gt 0 ] || { echo "usage: run-ctest.sh JOBS PRESET..." >&2; exit 2; }
{
  echo "# Written by tools/run-ctest.sh: the presets of its last run."
  printf 'subdirs('; printf '"%s" ' "$@"; printf ')\n'
} >build/CTestTestfile.cmake

# failed REPORT: one line per failed test of ctest's Test.xml: the preset
# and the test's name, a tab, and how it ended: the exit code, or what ended
# it instead (SEGFAULT, Timeout, ...).
failed() {
  python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
for test in ET.parse(sys.argv[1]).getroot().iter("Test"):
    if test.get("Status") != "failed":
        continue
    preset = test.findtext("Path", "").lstrip("./").split("/")[0]
    values = {m.get("name"): m.findtext("Value", "") for m in test.iter("NamedMeasurement")}
    code = values.get("Exit Code", "")
    how = code if code and code != "Failed" else "exit code " + (values.get("Exit Value") or "?")
    print(f"{preset}: {test.findtext('Name')}\t{how}")
PY
}

# -T Test keeps each test's exit code in Testing/<tag>/Test.xml, which
# ctest's other reports leave out; the second run's -T Test writes the
# same file anew with the tests it ran again.
rm -f build/Testing/Temporary/LastTestsFailed*.log
first=0
ctest --test-dir build -T Test --output-on-failure -j "$jobs" || first=$?
[ "$first" -eq 0 ] && exit 0
report=build/Testing/$(head -1 build/Testing/TAG)/Test.xml
failures=$(failed "$report")
if [ -z "$failures" ]; then
  # ctest failed without a failed test (a test it could not even start).
  exit "$first"
fi

echo "== ctest $*: running the failed tests once more"
second=0
ctest --test-dir build -T Test --output-on-failure -j "$jobs" --rerun-failed || second=$?
again=$(failed "build/Testing/$(head -1 build/Testing/TAG)/Test.xml" | cut -f1)
while IFS=$'\t' read -r name how; do
  if grep -qxF -- "$name" <<<"$again"; then
    echo "failed twice: $name (first run: $how)"
  else
    echo "flaky: $name ($how)"
  fi
done <<<"$failures"
exit "$second"
