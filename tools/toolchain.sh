#!/usr/bin/env bash
# The Debian packages `make dist` builds the release with, and the version
# of each that the release was last made and checked with. A release is only
# the same bytes as another when these match (osslsigncode 2.5 and 2.9 sign
# one DLL 1,906 bytes apart), so dist reports every difference, records the
# versions in BUILDINFO, and with SSIO_STRICT_TOOLCHAIN=1 stops on one.
#   tools/toolchain.sh packages   the packages, one a line (bootstrap installs them)
#   tools/toolchain.sh pinned     "package=version" of each, for apt-get install
#   tools/toolchain.sh check      each package's installed version against its
#                                 pin; exit 1 when one is missing, 3 when one
#                                 differs and SSIO_STRICT_TOOLCHAIN=1
set -euo pipefail
# package  version
pins=$(cat <<'PINS'
cmake	3.25.1-1
make	4.3-4.1
git	1:2.39.5-0+deb12u3
python3	3.11.2-1+b1
g++-mingw-w64-i686-posix	12.2.0-14+deb12u1+25.2+b1
g++-mingw-w64-x86-64-posix	12.2.0-14+deb12u1+25.2+b1
g++-mingw-w64-i686-win32	12.2.0-14+deb12u1+25.2+b1
g++-mingw-w64-x86-64-win32	12.2.0-14+deb12u1+25.2+b1
binutils-mingw-w64-i686	2.40-2+10.4
binutils-mingw-w64-x86-64	2.40-2+10.4
mingw-w64-i686-dev	10.0.0-3
mingw-w64-x86-64-dev	10.0.0-3
nsis	3.08-3+deb12u1
nsis-common	3.08-3+deb12u1
osslsigncode	2.9-1~bpo12+1
openssl	3.0.22-1~deb12u2
wixl	0.101+repack-1
msitools	0.101+repack-1
zip	3.0-13
PINS
)
installed() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true; }

case ${1:-} in
  packages) cut -f1 <<<"$pins" ;;
  pinned) tr '\t' '=' <<<"$pins" ;;
  check)
    missing=0 differ=0
    while IFS=$'\t' read -r package pin; do
      have=$(installed "$package")
      if [ -z "$have" ]; then
        echo "toolchain: $package is not installed (pinned $pin)"
        missing=1
      elif [ "$have" != "$pin" ]; then
        echo "toolchain: $package $have differs from the pinned $pin"
        differ=1
      fi
    done <<<"$pins"
    [ $missing -eq 0 ] || exit 1
    [ $differ -eq 0 ] || [ "${SSIO_STRICT_TOOLCHAIN:-}" != 1 ] || exit 3
    ;;
  *) echo "usage: tools/toolchain.sh packages|pinned|check" >&2; exit 2 ;;
esac
