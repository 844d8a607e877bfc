#!/usr/bin/env bash
# The handlers' icon file names, one a line in the order of the handler
# table, read from overlay/HandlerFacts.h (the one place they are written;
# cmake/HandlerFacts.cmake reads the same rows for the build).
#   tools/handler-icons.sh [HEADER]
set -euo pipefail
header=${1:-$(cd "$(dirname "$0")/.." && pwd)/overlay/HandlerFacts.h}
icons=$(sed -n 's/^ *{OverlayHandler::k[A-Za-z]*, handler_facts_detail::ClassId(0x[0-9A-Fa-f]*), L"[A-Za-z]*", [0-9]*, [0-9]*, L"\([^"]*\)", DecisionKind::k[A-Za-z]*, [0-9]*[,}].*/\1/p' "$header")
rows=$(grep -c '^ *{OverlayHandler::k' "$header" || true)
[ -n "$icons" ] && [ "$(printf '%s\n' "$icons" | wc -l)" -eq "$rows" ] ||
  { echo "handler-icons: a row of $header is not in the form it reads" >&2; exit 1; }
printf '%s\n' "$icons"
