#!/usr/bin/env bash
# The two readers of res/handlers.tsv agree: each row that
# tools/handler-table.sh gives the release (the setup program's include,
# the MSI, the icon list) is the row the build compiled into
# ssio/HandlerFacts.inc, in the same order; and a row out of form stops the
# script, as it stops the build.
#   handler-table-readers.sh SOURCE_DIR HANDLERFACTS_INC
set -uo pipefail
root=$1 inc=$2
status=0
fail() { echo "FAIL: $*"; status=1; }
table=$root/tools/handler-table.sh

rows=$(bash "$table" rows) || { echo "FAIL: handler-table.sh rows"; exit 1; }
compiled=$(grep '^{OverlayHandler::' "$inc")
[ "$(wc -l <<<"$rows")" -eq "$(wc -l <<<"$compiled")" ] ||
  fail "$(wc -l <<<"$rows") rows in the table, $(wc -l <<<"$compiled") compiled"
nsh=$(mktemp -d)
trap 'rm -rf "$nsh"' EXIT
bash "$table" nsis "$nsh" || fail "handler-table.sh nsis"
n=0
while IFS=$'\t' read -r handler classId suffix iconNumber overlayKind iconFile decision iconId approved; do
  n=$((n + 1))
  line=$(sed -n "${n}p" <<<"$compiled")
  # {581FFA02-FC33-0003-0402-95003A5CDE89} as the GUID initializer.
  IFS=- read -r d1 d2 d3 d4 d5 <<<"${classId//[\{\}]/}"
  guid="{0x${d1}u, 0x$d2, 0x$d3, {0x${d4:0:2}, 0x${d4:2:2}"
  for i in 0 2 4 6 8 10; do guid+=", 0x${d5:$i:2}"; done
  guid+="}}"
  want="{OverlayHandler::k$handler, $guid, L\"$suffix\", $iconNumber, $overlayKind, L\"$iconFile\", DecisionKind::k$decision, $iconId},"
  [ "$line" = "$want" ] || fail "row $n: the build compiled \"$line\", the script reads \"$want\""
  grep -qxF "!define CLSID_${suffix^^} \"$classId\"" "$nsh/HandlerFacts.nsh" || fail "row $n: no CLSID_${suffix^^} in the setup's include"
  grep -qF "\"$classId\" \"\${PRODUCT} $approved\"" "$nsh/HandlerFacts.nsh" || fail "row $n: no Approved line"
  grep -qF "PlaceFile \${ARCH} ${iconFile%.ico} .ico" "$nsh/HandlerIconFiles.nsh" || fail "row $n: no icon line"
done <<<"$rows"
[ "$(bash "$root/tools/handler-icons.sh")" = "$(cut -f6 <<<"$rows")" ] || fail "handler-icons.sh lists other icons"

# Rows out of form: a lower-case class identifier, eight fields, a quote in
# the description (it lands inside an NSIS string).
for broken in 's/{581FFA02/{581ffa02/' 's/\tread-write folder overlay$//' 's/Done overlay/Done "overlay"/'; do
  sed "$broken" "$root/res/handlers.tsv" >"$nsh/broken.tsv"
  cmp -s "$nsh/broken.tsv" "$root/res/handlers.tsv" && { fail "the edit $broken changed nothing"; continue; }
  SSIO_HANDLER_TABLE=$nsh/broken.tsv bash "$table" rows >/dev/null 2>&1 && fail "a table edited by $broken was read"
done
[ $status -eq 0 ] && echo "handler table: $n rows, the build's and the scripts' the same"
exit $status
