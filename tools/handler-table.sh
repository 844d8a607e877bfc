#!/usr/bin/env bash
# The handler table (res/handlers.tsv, the one place its rows are written;
# cmake/HandlerFacts.cmake reads it for the build) in the forms the release
# and its tests need:
#   tools/handler-table.sh icons       the icon files, one a line, in table order
#   tools/handler-table.sh rows        the rows, tab-separated, without comments
#   tools/handler-table.sh nsis DIR    the setup program's includes in DIR:
#     HandlerFacts.nsh        CLSID_<SUFFIX> and OVERLAY_NAME_<SUFFIX> (the
#                             overlay identifier name) for each handler, the macros
#                             WriteApproved and DeleteApproved
#     HandlerIconFiles.nsh, HandlerIconDeletes.nsh  the icon lines
# SSIO_HANDLER_TABLE names another table (the tests give it a broken one).
set -euo pipefail
table=${SSIO_HANDLER_TABLE:-$(cd "$(dirname "$0")/.." && pwd)/res/handlers.tsv}
fail() { echo "handler-table: $table: $*" >&2; exit 1; }

[ -f "$table" ] || fail "no such file"
rows=$(grep -v -e '^#' -e '^$' "$table" || true)
[ -n "$rows" ] || fail "no handler rows"
# The same checks as the build's, so a row the build refuses never reaches
# an installer either.
guid='\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}'
row_form="^[A-Za-z]+	$guid	[A-Za-z]+	[0-9]+	[0-9]+	[a-z0-9_]+\.ico	[A-Za-z]+	[0-9]+	[^	\"\$\\\\]+$"
while IFS= read -r row; do
  grep -qE "$row_form" <<<"$row" || fail "a row not in its form: $row"
done <<<"$rows"

case ${1:-} in
  icons) cut -f6 <<<"$rows" ;;
  rows) printf '%s\n' "$rows" ;;
  nsis)
    dir=${2:?nsis DIR}
    mkdir -p "$dir"
    {
      echo "; Made by tools/handler-table.sh from res/handlers.tsv."
      while IFS=$'\t' read -r _ classId suffix _; do
        echo "!define CLSID_${suffix^^} \"$classId\""
        echo "!define OVERLAY_NAME_${suffix^^} \"!\${PRODUCT} \${VERSION}$suffix\""
      done <<<"$rows"
      echo "; The overlay classes in the list of approved shell extensions of one"
      echo "; registry view: machines that load approved extensions only need it."
      echo "!macro WriteApproved"
      while IFS=$'\t' read -r _ classId _ _ _ _ _ _ approved; do
        echo "  WriteRegStr HKLM \"\${APPROVED_KEY}\" \"$classId\" \"\${PRODUCT} $approved\""
      done <<<"$rows"
      echo "!macroend"
      echo "!macro DeleteApproved"
      while IFS=$'\t' read -r _ classId _; do
        echo "  DeleteRegValue HKLM \"\${APPROVED_KEY}\" \"$classId\""
      done <<<"$rows"
      echo "!macroend"
    } >"$dir/HandlerFacts.nsh"
    while IFS=$'\t' read -r _ _ _ _ _ icon _; do
      echo "  !insertmacro PlaceFile \${ARCH} ${icon%.ico} .ico 1"
    done <<<"$rows" >"$dir/HandlerIconFiles.nsh"
    while IFS=$'\t' read -r _ _ _ _ _ icon _; do
      echo "  Delete \"\$INSTDIR\\\${ARCH}\\$icon\""
    done <<<"$rows" >"$dir/HandlerIconDeletes.nsh"
    ;;
  *) echo "usage: tools/handler-table.sh icons|rows|nsis DIR" >&2; exit 2 ;;
esac
