#!/usr/bin/env bash
# Installs what the build and the tests need, and only what is missing.
#   tools/bootstrap.sh [dist|all]
# Safe to run again: each step first checks whether its tool is there.
set -euo pipefail

say() { printf 'bootstrap: %s\n' "$*"; }

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      SUDO=sudo
    else
      say "missing packages and not root: install them by hand: $*"
      exit 1
    fi
  else
    SUDO=
  fi
}

# tools/bootstrap.sh dist: what `make dist` needs and no more (the
# packages of tools/toolchain.sh, each at its pinned version where Debian
# still has that one); tools/bootstrap.sh [all]: that and what the tests
# need (Wine, clang, the benchmarks' peers, FUSE, gnuplot).
part=${1:-all}
case $part in dist|all) ;; *) say "usage: tools/bootstrap.sh [dist|all]"; exit 2 ;; esac
here=$(cd "$(dirname "$0")" && pwd)

missing=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
want() { have_pkg "${1%%=*}" || missing+=("$1"); }

# The release's toolchain: pinned, so that a new machine builds the bytes
# this one does; a pin Debian no longer carries falls back to its candidate,
# which `make dist` then reports (tools/toolchain.sh check).
absent=()
while IFS= read -r pinned; do
  have_pkg "${pinned%%=*}" || absent+=("$pinned")
done < <(bash "$here/toolchain.sh" pinned)
updated=no
if [ ${#absent[@]} -gt 0 ]; then
  need_root "${absent[*]}"
  # apt-cache knows the versions only after an update.
  $SUDO apt-get update -qq
  updated=yes
fi
for pinned in "${absent[@]}"; do
  package=${pinned%%=*}
  if apt-cache madison "$package" 2>/dev/null | awk '{ print $3 }' | grep -qxF "${pinned#*=}"; then
    want "$pinned"
  else
    say "warning: $pinned is not available here: installing Debian's current $package"
    want "$package"
  fi
done

i386=yes
if [ "$part" = all ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || i386=no
  want wine
  want wine64
  want wine32:i386
  want googletest
  want clang-14
  want libclang-rt-14-dev
  # chattr for the installer test of a folder the setup may not write.
  want e2fsprogs
  # The release tests read the setup program's icon (icoutils, which with
  # librsvg2-bin also regenerates res/*.ico) and list the zips (unzip).
  want icoutils
  want librsvg2-bin
  want unzip
  # The peers of the native benchmarks (host-bench preset); the module never
  # links them.
  want libfmt-dev
  want libtorrent-rasterbar-dev
  # make overlay-chart draws the benchmark's figures
  want gnuplot-nox
  # The test share: a FUSE file system built on the host (tests/support/
  # TestShareFs.c) that the tests slow down and kill.
  want fuse3
  want libfuse3-dev
  want pkg-config
  want gcc
fi

if [ "$i386" = no ] || [ "${#missing[@]}" -gt 0 ]; then
  need_root "${missing[*]}"
  if [ "$i386" = no ]; then
    say "adding the i386 architecture (needed by wine32)"
    $SUDO dpkg --add-architecture i386
  fi
  say "installing: ${missing[*]}"
  [ $updated = yes ] && [ "$i386" = yes ] || $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  say "installed"
fi

# The posix-thread flavour has std::mutex, which googletest needs; the
# unversioned compiler names follow the alternatives, so the toolchain files
# name the -posix binaries directly and nothing here switches alternatives.
for c in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix \
         i686-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++-win32; do
  command -v "$c" >/dev/null || { say "$c not found after install"; exit 1; }
done

# The tests' Wine prefix takes about 1.3 GB once booted, a whole test run
# about 1.5 GB; a boot that runs out of space leaves a prefix in which no
# program starts.
free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [ "$part" = all ] && [ -n "$free_kb" ] && [ "$free_kb" -lt $((2 * 1024 * 1024)) ]; then
  say "warning: $((free_kb / 1024)) MB free here; a test run needs about 1.5 GB"
fi
