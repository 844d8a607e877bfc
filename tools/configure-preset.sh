#!/usr/bin/env bash
# Configures one of CMakePresets.json's presets in its build/<preset> folder,
# with Ninja as the presets say (tools/ninja-folder.sh).
#   tools/configure-preset.sh PRESET
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ninja-folder.sh "build/$1"
cmake --preset "$1" >/dev/null
