#!/usr/bin/env bash
# Regenerates res/*.ico from the SVG sources (Debian: librsvg2-bin, icoutils).
# The .ico files are committed, so a build never needs these tools.
set -euo pipefail
cd "$(dirname "$0")/../res"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

make_ico() {  # name sizes...
  local name=$1; shift
  local args=()
  for s in "$@"; do
    rsvg-convert -w "$s" -h "$s" "$name.svg" -o "$tmp/$name-$s.png"
    # 256 is stored as PNG inside the icon, as Windows Vista and later expect.
    if [ "$s" -ge 256 ]; then args+=(-r "$tmp/$name-$s.png"); else args+=("$tmp/$name-$s.png"); fi
  done
  icotool -c -o "$name.ico" "${args[@]}"
}

# The image sizes are the artwork's: the Done mark is drawn for fewer.
sizes_of() {  # name
  case $1 in
    done) echo 16 32 48 64 256 ;;
    *) echo 16 20 24 32 40 48 64 256 ;;
  esac
}

icons=$(bash ../tools/handler-icons.sh)
for icon in $icons; do
  name=${icon%.ico}
  # shellcheck disable=SC2046
  make_ico "$name" $(sizes_of "$name")
done
# The setup program and its uninstaller.
make_ico setup 16 24 32 48 256
