#!/usr/bin/env bash
# SyncOverlayDoctor.exe imports KnownDLLs only: no VERSION.dll or COMCTL32.dll, which are
# not a KnownDLL and so would load from beside a downloaded copy (it runs on a user's
# machine from a support download, with no runtime installed) and carries a
# version resource.
#   check-doctor-image.sh OBJDUMP EXE VERSION
set -euo pipefail
objdump=$1 exe=$2 version=$3
dump=$("$objdump" -p "$exe")
# KnownDLLs only: any other name (comctl32, windowscodecs, version) a
# process looks up in its own folder first.
allowed='^(kernel32|advapi32|shell32|shlwapi|ole32|oleaut32|user32|gdi32|ws2_32|msvcrt|ntdll)\.dll$'
status=0
while read -r name; do
  lower=$(printf '%s' "$name" | tr 'A-Z' 'a-z')
  [[ $lower =~ $allowed ]] || { echo "imports a non-system DLL: $name"; status=1; }
done < <(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p')
# The version resource's strings are UTF-16, like the module's.
if ! python3 - "$exe" "$version" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
for text in ("OriginalFilename", "SyncOverlayDoctor.exe", "FileVersion", sys.argv[2]):
    if text.encode("utf-16-le") not in data:
        sys.exit("no version resource with " + text)
PY
then
  status=1
fi
[ $status -eq 0 ] && echo "imports system DLLs only; version resource present"
exit $status
