#!/usr/bin/env bash
# Builds the release folder, its symbols apart, and a zip of each:
#   dist/SyncShellIconOverlay-<version>/{x86,x64}/  stripped module, icons, doctor tool
#   .../SyncShellIconOverlay-<version>-setup.exe    the installer (NSIS)
#   .../README.txt, SHA256SUMS;  dist/SyncShellIconOverlay-<version>.zip
#   dist/SyncShellIconOverlay-<version>-symbols/{x86,x64}/*.debug, SHA256SUMS
#                                                   split-off debug information
#   dist/SyncShellIconOverlay-<version>-symbols.zip; dist/SHA256SUMS of both zips
#   tools/dist.sh [--version X.Y.Z] [--out DIR] [--build DIR] [--jobs N]
# The version is the build's own (SSIO_VERSION in the CMake cache); --version
# builds another one from the same sources. Everything dated takes
# SOURCE_DATE_EPOCH (default: the commit's time), so two clean builds of one
# commit, in any folders, give the same bytes.
# With a certificate in the environment (SIGN_CERT and SIGN_KEY, or
# SIGN_PKCS12 and SIGN_PASSWORD; SIGN_TIMESTAMP_URL for a time stamp) every
# PE file shipped is signed, the uninstaller inside the setup program too,
# before the checksums are taken (tools/sign-pe.sh); without one the release
# is unsigned and says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version= out=$root/dist build=$root/build/dist jobs=${JOBS:-$(nproc)}
while [ $# -gt 0 ]; do
  case $1 in
    --version) version=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) echo "dist: unknown argument $1" >&2; exit 2 ;;
  esac
done
say() { printf 'dist: %s\n' "$*"; }

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
export TZ=UTC LC_ALL=C
umask 022

# arch  toolchain file  binutils prefix
targets=("x86 toolchain-i686-mingw.cmake i686-w64-mingw32" "x64 toolchain-x86_64-mingw.cmake x86_64-w64-mingw32")

# Without --version a build folder left at another version goes back to the
# project's own.
if [ -n "$version" ]; then versionOption=(-DSSIO_VERSION="$version"); else versionOption=(-USSIO_VERSION); fi

for t in "${targets[@]}"; do
  read -r arch toolchain _ <<<"$t"
  # Tests off; -g for the symbols (it changes no generated code).
  cmake -S "$root" -B "$build/$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DSSIO_BUILD_TESTS=OFF -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g \
    "${versionOption[@]}" >/dev/null
  # The support tool ships where the tree has it.
  wanted=SyncShellIconOverlay
  help=$(cmake --build "$build/$arch" --target help)
  grep -qx '\.\.\. SyncOverlayDoctor' <<<"$help" && wanted="$wanted SyncOverlayDoctor"
  say "building $arch: $wanted"
  cmake --build "$build/$arch" -j "$jobs" --target $wanted >/dev/null
done

# The version the build used: the one cache variable that the version
# resource and the registered names take, else the project's own.
cached=$(sed -n 's/^SSIO_VERSION:[A-Z]*=//p' "$build/x86/CMakeCache.txt")
[ -n "$cached" ] || cached=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/x86/CMakeCache.txt")
[ -n "$cached" ] || cached=$(sed -n 's/^project(.* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
if [ -n "$version" ] && [ "$cached" != "$version" ]; then
  echo "dist: asked for version $version, but the build has $cached (no SSIO_VERSION in this tree?)" >&2
  exit 1
fi
version=$cached
name=SyncShellIconOverlay-$version
folder=$out/$name
symbols=$out/$name-symbols
say "version $version -> $folder"
if bash "$root/tools/sign-pe.sh" --check; then
  sign=yes
  say "signing with ${SIGN_PKCS12:-$SIGN_CERT}${SIGN_TIMESTAMP_URL:+, time stamps from $SIGN_TIMESTAMP_URL}"
else
  sign=no
  say "UNSIGNED: no certificate (SIGN_CERT and SIGN_KEY, or SIGN_PKCS12 and SIGN_PASSWORD)"
fi

# dist/ holds one release: an older version would be mistaken for it.
rm -rf "$out"/SyncShellIconOverlay-* "$out/SHA256SUMS"

mkdir -p "$folder"
for t in "${targets[@]}"; do
  read -r arch _ binutils <<<"$t"
  mkdir -p "$folder/$arch" "$symbols/$arch"
  for binary in SyncShellIconOverlay.dll SyncOverlayDoctor.exe; do
    built=$build/$arch/bin/$binary
    [ -f "$built" ] || continue
    debug=$symbols/$arch/$binary.debug
    "$binutils-objcopy" --only-keep-debug "$built" "$debug"
    # The debug link names the file and its CRC, so a debugger pairs them.
    # objcopy stamps the PE headers it writes with SOURCE_DATE_EPOCH.
    (cd "$symbols/$arch" &&
      "$binutils-objcopy" --strip-debug --strip-unneeded --add-gnu-debuglink="$binary.debug" \
        "$built" "$folder/$arch/$binary")
    # Signed after stripping, so the signature covers the debug link.
    [ $sign = no ] || bash "$root/tools/sign-pe.sh" "$folder/$arch/$binary"
  done
  [ -f "$folder/$arch/SyncShellIconOverlay.dll" ] || { echo "dist: no $arch module built" >&2; exit 1; }
  bash "$root/tools/handler-icons.sh" | while read -r icon; do cp "$root/res/$icon" "$folder/$arch/"; done
done
sed "s/@VERSION@/$version/g" "$root/installer/README.txt" | sed 's/$/\r/' >"$folder/README.txt"
cp "$root/docs/doctor.md" "$folder/doctor.md"

bash "$root/tools/make-installer.sh" "$folder" "$version" "$folder/$name-setup.exe"

for dir in "$folder" "$symbols"; do
  (cd "$dir" && find . -type f ! -name SHA256SUMS | sed 's,^\./,,' | sort | xargs sha256sum >SHA256SUMS)
  # The zip: entries in name order, one date for all, no owner or extra fields.
  find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$out" && find "${dir##*/}" | sort | zip -q -X -@ "${dir##*/}.zip")
done
(cd "$out" && sha256sum "$name.zip" "$name-symbols.zip" >SHA256SUMS)
say "$(cd "$out" && du -sh "$name" "$name.zip" "$name-symbols.zip" | tr '\n\t' '  ')"
