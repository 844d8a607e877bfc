#!/usr/bin/env bash
# The built module imports system DLLs only (no mingw runtime DLL that
# Explorer would not find) and exports exactly the undecorated names of the
# .def file.
#   check-module-image.sh OBJDUMP DLL DEF
set -euo pipefail
objdump=$1 dll=$2 def=$3
dump=$("$objdump" -p "$dll")

allowed='^(kernel32|advapi32|shell32|shlwapi|ole32|oleaut32|user32|gdi32|ws2_32|msvcrt|ntdll|version)\.dll$'
status=0
while read -r name; do
  lower=$(printf '%s' "$name" | tr 'A-Z' 'a-z')
  if ! [[ $lower =~ $allowed ]]; then
    echo "imports a non-system DLL: $name"
    status=1
  fi
done < <(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p')

expected=$(sed -n 's/^\s\+\([A-Za-z_][A-Za-z0-9_]*\).*/\1/p' "$def" | grep -v '^EXPORTS$' | sort)
actual=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
  | sed -n 's/^\s*\[\s*[0-9]*\]\s*\([^ ]*\)$/\1/p' | sort)
if [ "$expected" != "$actual" ]; then
  echo "exports differ from $def"
  echo "expected:"; printf '  %s\n' $expected
  echo "actual:"; printf '  %s\n' $actual
  status=1
fi
[ $status -eq 0 ] && echo "imports and exports as expected: $(printf '%s ' $actual)"
exit $status
