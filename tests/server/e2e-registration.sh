#!/usr/bin/env bash
# End to end, as an installer and Explorer do it, in a fresh Wine prefix:
# regsvr32 /n /i:S registers the module, `reg query` shows the four
# values of each handler, a separate process (the doctor) creates the three handlers
# through CoCreateInstance, and regsvr32 /u /n /i removes every key.
#   e2e-registration.sh BIN_DIR BASE_PREFIX PREFIX_DIR 32|64 VERSION
# PREFIX_DIR is cloned from the build's own prefix BASE_PREFIX as its boot
# left it, so the test starts from a clean registry.
set -uo pipefail
bin=$1 base=$2 prefix=$3 bits=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../cmake/wine-run --prefix $prefix"
view=/reg:$bits

# A booted prefix holds 1.3 GB of system files that Wine only reads: the
# clone shares them by hard links and takes the rest from the copy that
# wine-run keeps of the freshly booted prefix.
source "$here/../support/clone-prefix.sh"
clone_prefix "$base" "$prefix" || { echo "FAIL: cloning $base"; exit 1; }
dll=$($run winepath -w "$bin/SyncShellIconOverlay.dll" | tr -d '\r')
folder=${dll%\\*}
status=0
fail() { echo "FAIL: $*"; status=1; }

product="!Veltaro Sync $version"
names=("${product}RW" "${product}RO" "${product}Done")
clsids=("{581FFA02-FC33-0003-0402-95003A5CDE89}" "{581FFA03-FC33-0003-0402-95003A5CDE89}" "{581FFA04-FC33-0003-0402-95003A5CDE89}")
icons=(rw.ico ro.ico done.ico)
# These expected texts stay the test's own; their number is the table's.
[ ${#clsids[@]} -eq "$(bash "$here/../../tools/handler-icons.sh" | wc -l)" ] ||
  fail "the handler table has rows this test does not expect"
overlays='HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\ShellIconOverlayIdentifiers'

query() { $run reg query "$1" $view 2>/dev/null | tr -d '\r'; }

$run regsvr32 /s /n /i:S "$dll" || fail "regsvr32 /n /i:S exited $?"

values=0
for i in "${!clsids[@]}"; do
  class="HKLM\\Software\\Classes\\CLSID\\${clsids[$i]}"
  out=$(query "$class")
  grep -qF "(Default)    REG_SZ    ${names[$i]}" <<<"$out" && values=$((values + 1)) || fail "$class default: $out"
  out=$(query "$class\\InprocServer32")
  grep -qF "(Default)    REG_SZ    $dll" <<<"$out" && values=$((values + 1)) || fail "$class\\InprocServer32 default: $out"
  grep -qF "ThreadingModel    REG_SZ    Apartment" <<<"$out" && values=$((values + 1)) || fail "ThreadingModel: $out"
  out=$(query "$overlays\\${names[$i]}")
  grep -qF "(Default)    REG_SZ    ${clsids[$i]}" <<<"$out" && values=$((values + 1)) || fail "${names[$i]}: $out"
done
echo "reg query: $values of $((4 * ${#clsids[@]})) values as expected ($bits-bit view)"
[ $values -eq $((4 * ${#clsids[@]})) ] || fail "expected 4 values for each handler"

# The doctor creates each handler through CoCreateInstance and asks it for
# its icon and priority, as Explorer does.
host=$($run "$bin/SyncOverlayDoctor.exe" why 'C:\' | tr -d '\r')
echo "$host"
for i in "${!clsids[@]}"; do
  line=$(grep -F "registered ${names[$i]#"$product"}: class ${clsids[$i]}, " <<<"$host")
  grep -qF ", server $dll, version $version, icon $folder\\${icons[$i]}, icon index 0, priority 0" <<<"$line" || fail "icon or priority of ${names[$i]}: $line"
done
# Explorer's order: case-insensitive by name, so Done sorts before RO and RW.
slots=$($run "$bin/SyncOverlayDoctor.exe" slots | tr -d '\r')
order=$(grep -o "\"${product//./\\.}[A-Za-z]*\"" <<<"$slots" | tr '\n' ' ')
[ "$order" = "\"${product}Done\" \"${product}RO\" \"${product}RW\" " ] || fail "order: $order"

$run regsvr32 /s /u /n /i "$dll" || fail "regsvr32 /u /n /i exited $?"
for i in "${!clsids[@]}"; do
  for key in "HKLM\\Software\\Classes\\CLSID\\${clsids[$i]}" "$overlays\\${names[$i]}"; do
    out=$(query "$key") && [ -n "$out" ] && fail "still there after removal: $key"
  done
done

WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
[ $status -eq 0 ] && echo "registration end to end: ok"
exit $status
