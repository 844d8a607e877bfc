#!/usr/bin/env bash
# The test share of a build: a FUSE file system (TestShareFs.c, built here
# on the host) whose top-level folders Wine serves as \\srv\<name>, in a Wine
# prefix of its own cloned from the build's, with dosdevices/unc/srv linked
# to the mount point before that prefix's wineserver starts.
#   share-fixture.sh setup DIR BASE_PREFIX
#   share-fixture.sh cleanup DIR
# DIR holds backing/ (the folders behind the share), control/ (the control
# and count files), mnt/, prefix/, usb/ (the folder the prefix shows as the
# removable drive X:, by Wine's drive type "floppy"), and either "ready" or
# "skip" (why this machine cannot mount one: the probe below, not the
# module's answer).
# tests/support/share-run runs a test program against it.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/clone-prefix.sh"

action=$1
dir=$2

stop_share() {
  # Every share answers again, so nothing blocked in it stays blocked.
  rm -f "$dir"/control/* 2>/dev/null
  if [ -d "$dir/prefix" ]; then drop_prefix "$dir/prefix"; fi
  # Also a mount whose file system died with a run before (mountpoint
  # cannot even stat that one).
  if grep -qF " $dir/mnt " /proc/mounts 2>/dev/null; then
    fusermount3 -u "$dir/mnt" 2>/dev/null || fusermount3 -uz "$dir/mnt" 2>/dev/null || umount -l "$dir/mnt" 2>/dev/null
  fi
  if [ -f "$dir/daemon.pid" ]; then
    kill "$(cat "$dir/daemon.pid")" 2>/dev/null
    rm -f "$dir/daemon.pid"
  fi
  rm -rf "$dir/backing" "$dir/control" "$dir/usb" "$dir/ready" "$dir/skip"
}

skip() {
  echo "$1" > "$dir/skip"
  echo "test share: skipped: $1"
  exit 0
}

case "$action" in
  cleanup)
    stop_share
    exit 0
    ;;
  setup) ;;
  *)
    echo "usage: $0 setup DIR BASE_PREFIX | cleanup DIR" >&2
    exit 2
    ;;
esac

base=$3
mkdir -p "$dir"
stop_share

# The platform's own answers: a FUSE device this process may open, and the
# library to build the share with.
[ -c /dev/fuse ] || skip "no /dev/fuse: this machine cannot mount a FUSE file system"
if ! { exec 3<>/dev/fuse; } 2>/dev/null; then
  skip "/dev/fuse cannot be opened here (not root, or the container does not pass it through)"
fi
exec 3>&-
command -v pkg-config >/dev/null && pkg-config --exists fuse3 ||
  skip "libfuse3-dev is not installed (tools/bootstrap.sh installs fuse3 and libfuse3-dev)"

host_cc=${SSIO_HOST_CC:-$(command -v cc || command -v gcc || command -v clang-14 || echo cc)}
"$host_cc" -O2 -Wall -Wextra -o "$dir/ssio-test-share" "$here/TestShareFs.c" $(pkg-config --cflags --libs fuse3) ||
  { echo "test share: cannot build TestShareFs.c"; exit 1; }
mkdir -p "$dir/backing" "$dir/control" "$dir/mnt"
setsid "$dir/ssio-test-share" "$dir/backing" "$dir/control" "$dir/mnt" </dev/null >"$dir/daemon.log" 2>&1 &
echo $! > "$dir/daemon.pid"
for _ in $(seq 100); do
  mountpoint -q "$dir/mnt" && break
  sleep 0.05
done
if ! mountpoint -q "$dir/mnt"; then
  echo "test share: the FUSE file system did not mount:"
  cat "$dir/daemon.log"
  exit 1
fi

clone_prefix "$base" "$dir/prefix" || { echo "test share: cannot clone $base"; exit 1; }
mkdir -p "$dir/prefix/dosdevices/unc"
ln -sfn "$dir/mnt" "$dir/prefix/dosdevices/unc/srv"
# A removable drive: Wine's mount manager reads the drive's type from the
# 64-bit registry view as it starts, so the server is started again after.
# A test asks GetDriveTypeW itself whether this took.
mkdir -p "$dir/usb"
ln -sfn "$dir/usb" "$dir/prefix/dosdevices/x:"
$run reg add 'HKLM\Software\Wine\Drives' /v x: /d floppy /f /reg:64 >/dev/null 2>&1 ||
  echo "test share: no removable drive (the drive type was not written)"
WINEPREFIX="$dir/prefix" wineserver -k >/dev/null 2>&1 || true
# Now the prefix's wineserver, which sees the links from its start.
$run --boot || { echo "test share: cannot start the prefix"; exit 1; }
touch "$dir/ready"
echo "test share: \\\\srv\\<name> served from $dir/backing"
