#!/usr/bin/env bash
# The release scripts read the handler table's icon files as the build does:
# tools/handler-icons.sh against the list CMake parsed from the same header.
#   check-handler-icons.sh ICON...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(bash "$here/../../tools/handler-icons.sh" | tr '\n' ' ')
build="$* "
[ "$scripts" = "$build" ] || { echo "release scripts read: $scripts; the build read: $build"; exit 1; }
echo "icons of the handler table: $scripts"
