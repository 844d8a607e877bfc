#!/usr/bin/env bash
# Builds the host-fuzz preset, runs the unit tests that need no Windows
# natively under its sanitizers, then every libFuzzer target for a bounded
# time (FUZZ_SECONDS each, default 20), starting from its seed corpus in
# fuzz/corpus/<target>/ when there is one. Fails on the first failed test or
# crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
bash tools/configure-preset.sh host-fuzz
cmake --build --preset host-fuzz -j "${JOBS:-$(nproc)}" >/dev/null
if ! ctest --test-dir build/host-fuzz -j "${JOBS:-$(nproc)}" >build/host-fuzz/native-tests.log 2>&1; then
  echo "native tests FAILED (see build/host-fuzz/native-tests.log)"
  tail -60 build/host-fuzz/native-tests.log
  exit 1
fi
echo "native tests: $(grep -E 'tests passed' build/host-fuzz/native-tests.log)"
shopt -s nullglob
targets=(build/host-fuzz/fuzz/*-fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  work=build/host-fuzz/corpus/$name
  mkdir -p "$work"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       -artifact_prefix="build/host-fuzz/$name-" "$work" "${seeds[@]}" >"build/host-fuzz/$name.log" 2>&1; then
    echo "fuzz: $name FAILED (see build/host-fuzz/$name.log)"
    tail -40 "build/host-fuzz/$name.log"
    exit 1
  fi
  runs=$(grep -oE 'Done [0-9]+ runs' "build/host-fuzz/$name.log" | tail -1 | cut -d' ' -f2)
  echo "fuzz: $name ok ($seconds s, ${runs:-?} runs, no crash)"
done
