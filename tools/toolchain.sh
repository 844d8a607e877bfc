#!/usr/bin/env bash
# The Debian packages `make dist` builds the release with, and the version
# of each that the release was last made and checked with. A release is only
# the same bytes as another when these match (osslsigncode 2.5 and 2.9 sign
# one DLL 1,906 bytes apart), so dist reports every difference, records the
# versions in BUILDINFO, and with SSIO_STRICT_TOOLCHAIN=1 stops on one.
# The pins are tools/toolchain.tsv (SSIO_TOOLCHAIN_PINS names another file).
#   tools/toolchain.sh packages   the packages, one a line (bootstrap installs them)
#   tools/toolchain.sh pinned     "package=version" of each, for apt-get install
#   tools/toolchain.sh check      each package's installed version against its
#                                 pin; exit 1 when one is missing, 3 when one
#                                 differs and SSIO_STRICT_TOOLCHAIN=1
set -euo pipefail
pins_file=${SSIO_TOOLCHAIN_PINS:-$(cd "$(dirname "$0")" && pwd)/toolchain.tsv}
pins=$(grep -v -e '^#' -e '^$' "$pins_file")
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
