#!/usr/bin/env bash
# The handlers' icon file names, one a line in the order of the handler
# table (res/handlers.tsv, read by tools/handler-table.sh).
set -euo pipefail
exec bash "$(dirname "$0")/handler-table.sh" icons
