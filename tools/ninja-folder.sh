#!/usr/bin/env bash
# Makes way for a Ninja build in FOLDER: CMake refuses to switch a folder's
# generator, so a folder that another one made (an older checkout's
# make-based trees) is removed, to be made anew.
#   tools/ninja-folder.sh FOLDER
set -euo pipefail
cache=$1/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then rm -rf "$1"; fi
