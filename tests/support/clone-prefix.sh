# Sourced by the end-to-end tests: a Wine prefix of the test's own, cloned
# from the build's booted prefix (its system folders by hard links, the rest
# from the copy wine-run keeps of the prefix as its boot left it).
#   clone_prefix BASE_PREFIX PREFIX_DIR   (sets $run, the wine-run of PREFIX_DIR)
#   drop_prefix PREFIX_DIR
ssio_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

drop_prefix() {
  WINEPREFIX=$1 wineserver -k >/dev/null 2>&1 || true
  # A folder made immutable by a test must not outlive it.
  [ -d "$1" ] && chattr -R -i "$1/drive_c/Program Files" 2>/dev/null
  rm -rf "$1" "$1.lock"
}

clone_prefix() {
  local from=$1 to=$2 dir
  drop_prefix "$to"
  "$ssio_root/cmake/wine-run" --prefix "$from" --boot || return 1
  [ -d "$from/.boot" ] || { echo "no boot copy in $from (booted before clones existed: remove it)"; return 1; }
  mkdir -p "$to" && cp -a "$from/.boot/." "$to/" || return 1
  for dir in system32 syswow64 winsxs; do
    [ -d "$from/drive_c/windows/$dir" ] || continue
    cp -al "$from/drive_c/windows/$dir" "$to/drive_c/windows/" || return 1
  done
  touch "$to/.ready"
  run="$ssio_root/cmake/wine-run --prefix $to"
}
