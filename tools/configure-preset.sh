#!/usr/bin/env bash
# Configures one of CMakePresets.json's presets in its build/<preset> folder.
# The presets build with Ninja; CMake refuses a folder that another generator
# made (an older checkout's make-based trees), so such a folder is made anew.
#   tools/configure-preset.sh PRESET
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
cache=build/$preset/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
  rm -rf "build/$preset"
fi
cmake --preset "$preset" >/dev/null
