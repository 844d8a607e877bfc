#!/usr/bin/env bash
# Runs one preset's tests, and the failed ones once more.
#   run-ctest.sh PRESET [JOBS]
# A test that fails and then passes on the second run does not fail the run,
# but it is named here as flaky, with the exit code of its first run, so a
# test that starts to fail now and then is seen. A test that fails twice
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
jobs=${2:-$(nproc)}
build=build/$preset

# -T Test keeps each test's exit code in Testing/<tag>/Test.xml, which
# ctest's other reports leave out. In that mode ctest ignores a preset's
# build folder, so it is named.
rm -f "$build"/Testing/Temporary/LastTestsFailed*.log
first=0
ctest --test-dir "$build" -T Test --output-on-failure -j "$jobs" || first=$?
[ "$first" -eq 0 ] && exit 0

tag=$(head -1 "$build/Testing/TAG")
report=$build/Testing/$tag/Test.xml
# One line per failed test: its name, a tab, and how it ended: the exit
# code, or what ended it instead (SEGFAULT, Timeout, ...).
failures=$(awk '
  /<Test Status="failed">/ { failed = 1; name = ""; code = ""; value = ""; next }
  failed && /<Name>/ && name == "" { sub(/.*<Name>/, ""); sub(/<\/Name>.*/, ""); name = $0 }
  failed && /name="Exit Code"/ { want = "code"; next }
  failed && /name="Exit Value"/ { want = "value"; next }
  failed && want != "" && /<Value>/ {
    v = $0; sub(/.*<Value>/, "", v); sub(/<\/Value>.*/, "", v)
    if (want == "code") code = v; else value = v
    want = ""
  }
  failed && /<\/Test>/ {
    print name "\t" (code != "" && code != "Failed" ? code : "exit code " (value != "" ? value : "?"))
    failed = 0
  }' "$report")

if [ -z "$failures" ]; then
  # ctest failed without a failed test (a test it could not even start).
  exit "$first"
fi

echo "== ctest $preset: running the failed tests once more"
# --rerun-failed reads the first run's LastTestsFailed_<tag>.log; the
# untagged file is the second run's own list, read below.
rm -f "$build"/Testing/Temporary/LastTestsFailed.log
second=0
ctest --preset "$preset" -j "$jobs" --rerun-failed || second=$?
again=$(cut -d: -f2- "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true)
while IFS=$'\t' read -r name how; do
  if grep -qxF -- "$name" <<<"$again"; then
    echo "failed twice: $name (first run: $how)"
  else
    echo "flaky: $name ($how)"
  fi
done <<<"$failures"
exit "$second"
