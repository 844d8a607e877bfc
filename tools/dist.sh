#!/usr/bin/env bash
# Builds the release folder, its symbols apart, and a zip of each:
#   dist/SyncShellIconOverlay-<version>/{x86,x64}/  stripped module, icons, doctor tool
#   .../SyncShellIconOverlay-<version>-setup.exe    the installer (NSIS)
#   .../SyncShellIconOverlay-<version>-x64.msi, -x86.msi  Windows Installer packages
#   .../README.txt, doctor.md, BUILDINFO (how it was made), SBOM.spdx (what
#       ships), SHA256SUMS (with SHA256SUMS.p7s when signed)
#   dist/SyncShellIconOverlay-<version>.zip
#   dist/SyncShellIconOverlay-<version>-symbols/{x86,x64}/*.debug, SHA256SUMS
#                                                   split-off debug information
#   dist/SyncShellIconOverlay-<version>-symbols.zip; dist/SHA256SUMS of both zips
#   tools/dist.sh [--version X.Y.Z] [--out DIR] [--build DIR] [--jobs N]
# An unsigned release says so in every name: SyncShellIconOverlay-<version>-UNSIGNED...
# The version is the build's own (SSIO_VERSION in the CMake cache); --version
# builds another one from the same sources. The fourth field of the file
# versions is BUILD_NUMBER, by default the commit count. Everything dated takes
# SOURCE_DATE_EPOCH (default: the commit's time), so two clean builds of one
# commit, in any folders, give the same bytes. A tree with changes not
# committed is refused (SSIO_DIST_DIRTY=1 builds it all the same, and
# BUILDINFO says so), and so is a commit without a date.
# With a certificate in the environment (SIGN_CERT and SIGN_KEY, or
# SIGN_PKCS12 and SIGN_PASSWORD; SIGN_TIMESTAMP_URL for a time stamp) every
# PE file and package shipped is signed, the uninstaller inside the setup
# program too, before the checksums are taken (tools/sign-pe.sh), and the
# checksum lists get detached CMS signatures (tools/sign-sums.sh); an
# incomplete set stops the build. The release is made in the build folder and
# moved into dist/ only once whole: a build that fails leaves nothing there.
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
# Absolute: the steps below change folders.
out=$(realpath -m "$out") build=$(realpath -m "$build")

fail() { printf 'dist: %s\n' "$*" >&2; exit 1; }

# The tree's own repository: an exported tree inside another checkout would
# otherwise take that checkout's commit and date.
top=$(git -C "$root" rev-parse --show-toplevel 2>/dev/null) || top=
[ "$(realpath -m "$top")" = "$(realpath -m "$root")" ] || fail "$root is not a git checkout of its own (no commit, no commit date)"
commit=$(git -C "$root" rev-parse --verify HEAD 2>/dev/null) || fail "$root is not a git checkout with a commit"
changes=$(git -C "$root" status --porcelain --untracked-files=normal)
dirty=no
if [ -n "$changes" ]; then
  [ "${SSIO_DIST_DIRTY:-}" = 1 ] ||
    fail "the tree has changes not committed (a release is built from a commit; SSIO_DIST_DIRTY=1 builds it all the same):
$(head -n5 <<<"$changes")"
  dirty=yes
  say "warning: building a tree with changes not committed; BUILDINFO says Dirty: yes"
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || true
  [[ $SOURCE_DATE_EPOCH =~ ^[1-9][0-9]*$ ]] || fail "no commit date for SOURCE_DATE_EPOCH: set it, or build from a commit"
fi
export SOURCE_DATE_EPOCH
build_number=${BUILD_NUMBER:-$(git -C "$root" rev-list --count HEAD)}
[[ $build_number =~ ^[0-9]+$ ]] && [ "$build_number" -le 65535 ] || fail "BUILD_NUMBER $build_number is not 0..65535"
export TZ=UTC LC_ALL=C
umask 022

# Signing first: a set that is incomplete stops the build before it starts.
sign_check=0
bash "$root/tools/sign-pe.sh" --check || sign_check=$?
case $sign_check in
  0) sign=yes ;;
  1) sign=no ;;
  *) fail "the signing variables are incomplete: nothing built" ;;
esac
toolchain=$(bash "$root/tools/toolchain.sh" check) || { printf '%s\n' "$toolchain" >&2; fail "the toolchain is not the release's (tools/toolchain.sh)"; }
[ -z "$toolchain" ] || printf '%s\n' "$toolchain" | sed 's/^/dist: /'

# arch  toolchain file  binutils prefix
targets=("x86 toolchain-i686-mingw.cmake i686-w64-mingw32" "x64 toolchain-x86_64-mingw.cmake x86_64-w64-mingw32")

# Without --version a build folder left at another version goes back to the
# project's own.
if [ -n "$version" ]; then versionOption=(-DSSIO_VERSION="$version"); else versionOption=(-USSIO_VERSION); fi

for t in "${targets[@]}"; do
  read -r arch toolchain _ <<<"$t"
  # Ninja, as the presets.
  bash "$root/tools/ninja-folder.sh" "$build/$arch"
  # Tests off; -g for the symbols (it changes no generated code).
  cmake -G Ninja -S "$root" -B "$build/$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DSSIO_BUILD_TESTS=OFF -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g \
    -DSSIO_BUILD_NUMBER="$build_number" "${versionOption[@]}" >/dev/null
  # The support tool ships where the tree has it.
  wanted=SyncShellIconOverlay
  help=$(cmake --build "$build/$arch" --target help)
  grep -qx 'SyncOverlayDoctor: phony' <<<"$help" && wanted="$wanted SyncOverlayDoctor"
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
[ $sign = yes ] || name=$name-UNSIGNED
stage=$build/stage
folder=$stage/$name
symbols=$stage/$name-symbols
say "version $version, build $build_number -> $out/$name"
if [ $sign = yes ]; then
  say "signing with ${SIGN_PKCS12:-$SIGN_CERT}${SIGN_TIMESTAMP_URL:+, time stamps from $SIGN_TIMESTAMP_URL}"
else
  say "UNSIGNED: no certificate (SIGN_CERT and SIGN_KEY, or SIGN_PKCS12 and SIGN_PASSWORD)"
fi
sign_pe() { [ $sign = no ] || bash "$root/tools/sign-pe.sh" "$1" || { rm -f "$1"; fail "signing ${1#"$stage"/} failed: nothing published"; }; }

# Made apart, published whole: nothing of a build that stops reaches dist/.
rm -rf "$stage"
trap 'rm -rf "$stage"' EXIT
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
    sign_pe "$folder/$arch/$binary"
  done
  [ -f "$folder/$arch/SyncShellIconOverlay.dll" ] || fail "no $arch module built"
  bash "$root/tools/handler-icons.sh" | while read -r icon; do cp "$root/res/$icon" "$folder/$arch/"; done
done
# The file names as this release spells them (an unsigned one says so).
sed -e "s/SyncShellIconOverlay-@VERSION@/$name/g" -e "s/@VERSION@/$version/g" "$root/installer/README.txt" | sed 's/$/\r/' >"$folder/README.txt"
cp "$root/docs/doctor.md" "$folder/doctor.md"

bash "$root/tools/make-installer.sh" "$folder" "$version" "$folder/$name-setup.exe" "$build_number" ||
  fail "the setup program was not built: nothing published"
for arch in x64 x86; do
  bash "$root/tools/make-msi.sh" "$folder" "$version" "$build_number" $arch "$folder/$name-$arch.msi" ||
    fail "the $arch package was not built: nothing published"
  sign_pe "$folder/$name-$arch.msi"
done
bash "$root/tools/make-buildinfo.sh" "$folder" "$version" "$build_number" "$commit" $dirty $sign

# The checksum lists, and their signatures (not listed: they sign the list).
sums() {
  (cd "$1" && find . -type f ! -name 'SHA256SUMS*' | sed 's,^\./,,' | sort | xargs sha256sum >SHA256SUMS)
  [ $sign = no ] || bash "$root/tools/sign-sums.sh" "$1/SHA256SUMS" || fail "signing ${1#"$stage"/}/SHA256SUMS failed: nothing published"
}
for dir in "$folder" "$symbols"; do
  sums "$dir"
  # The zip: entries in name order, one date for all, no owner or extra fields.
  find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$stage" && find "${dir##*/}" | sort | zip -q -X -@ "${dir##*/}.zip")
done
(cd "$stage" && sha256sum "$name.zip" "$name-symbols.zip" >SHA256SUMS)
[ $sign = no ] || bash "$root/tools/sign-sums.sh" "$stage/SHA256SUMS" || fail "signing SHA256SUMS failed: nothing published"

# dist/ holds one release: an older version would be mistaken for it.
mkdir -p "$out"
rm -rf "$out"/SyncShellIconOverlay-* "$out"/SHA256SUMS "$out"/SHA256SUMS.p7s
mv "$stage"/* "$out/"
say "$(cd "$out" && du -sh "$name" "$name.zip" "$name-symbols.zip" | tr '\n\t' '  ')"
