#!/usr/bin/env bash
# The Windows Installer packages end to end under Wine's msiexec, each case
# in a prefix of its own cloned from the build's prefix, every exit code read
# in full by a Windows process (installed-host --run):
#   msi-install    /qn /l*v: 0, a log; in both registry views the values the
#                  module's own DllInstall writes for each row of the handler
#                  table (res/handlers.tsv) and its Approved entry; a separate
#                  process creates every handler; /x: 0, nothing left
#   msi-upgrade-in-use  A installed and held by running processes, B with
#                  /qn /norestart: 3010, the holders keep answering with A,
#                  the registry has B's names and the final path, the new
#                  module waits for the restart; after `wineboot -r` a new
#                  process loads B
#   msi-repair     a deleted icon and a damaged class value, /f (where
#                  Wine's msiexec carries it out; else the same repair by
#                  REINSTALL=ALL REINSTALLMODE=pecms): both back
#   msi-downgrade  A over B: refused (1603 or 1638) with the message in the
#                  log, B untouched
#   msi-refuses-setup  the setup program's installation present: the MSI
#                  refuses (1603) with its message and installs nothing
#   msi-setup-refuses  the MSI's installation present: the setup program
#                  refuses (skipped while its script does not check)
#   msi-x86        the x86 package on 64-bit Windows: refused, nothing installed
#   version-resources  the setup program's and the uninstaller's own names
#                  and descriptions (and the uninstaller still runs), and the
#                  file versions with the build
#   packages-e2e.sh DIST_A DIST_B BIN32 BIN64 BASE_PREFIX WORK_DIR [CASE...]
set -uo pipefail
# A command's output is searched as a here-string, never as `cmd | grep -q`:
# under pipefail that fails when grep stops reading before cmd has written
# all of it (SIGPIPE), and so hides a match under `!` or `&& fail`.
dist_a=$1 dist_b=$2 bin32=$3 bin64=$4 base=$5 work=$6
shift 6
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(msi-install msi-upgrade-in-use msi-repair msi-downgrade msi-refuses-setup msi-setup-refuses
  msi-x86 version-resources)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/../support/clone-prefix.sh"

msi_a=$(ls "$dist_a"/*-x64.msi) msi_b=$(ls "$dist_b"/*-x64.msi) msi86_a=$(ls "$dist_a"/*-x86.msi)
setup_a=$(ls "$dist_a"/*-setup.exe)
ver_a=$(sed -n 's/^Version: //p' "$dist_a/BUILDINFO") ver_b=$(sed -n 's/^Version: //p' "$dist_b/BUILDINFO")
build_a=$(sed -n 's/^Build-Number: //p' "$dist_a/BUILDINFO")
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }

status=0
case_failed=0
fail() { echo "FAIL [$current]: $*"; status=1; case_failed=1; }
note() { echo "  $*"; }
overlays='HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\ShellIconOverlayIdentifiers'
approved='HKLM\Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved'
sessionManager='HKLM\System\CurrentControlSet\Control\Session Manager'
uninstallKeys='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
rows=$(bash "$root/tools/handler-table.sh" rows) || exit 1

query() { $run reg query "$@" 2>/dev/null | tr -d '\r'; }
key_exists() { $run reg query "$@" >/dev/null 2>&1; }
winpath() { $run winepath -w "$1" | tr -d '\r'; }
exit_code() { tr -d '\r' <<<"$1" | sed -n 's/^exit \([0-9]*\)$/\1/p'; }

begin() {
  current=$1 case_failed=0
  echo "== $current"
  prefix=$work/$current
  clone_prefix "$base" "$prefix" || { fail "cloning $base"; return 1; }
  programFiles="$prefix/drive_c/Program Files/Veltaro Sync"
  instdir='C:\Program Files\Veltaro Sync'
  log="$prefix/drive_c/msi.log"
}
end() {
  drop_prefix "$prefix"
  [ $case_failed -eq 0 ] && echo "ok $current"
}

msiexec() {  # msiexec arguments: sets $rc; the log goes to C:\msi.log
  local out
  rm -f "$log"
  out=$($run "$bin64/installed-host.exe" --run 'C:\windows\system32\msiexec.exe' "$@" /l*v 'C:\msi.log' 2>&1)
  rc=$(exit_code "$out")
  [ -n "$rc" ] || rc="none: $out"
}
setup() {
  local out
  out=$($run "$bin64/installed-host.exe" --run "$(winpath "$1")" /S 2>"$work/setup.err")
  rc=$(exit_code "$out")
  [ -n "$rc" ] || rc="none: $out"
}
# A refusal's message: Windows Installer logs it, Wine's only evaluates the
# condition, so the package's own row is read for its text and the log for
# the step that refused.
refused_with() {  # PACKAGE TEXT
  grep -qF "$2" <<<"$(msiinfo export "$1" LaunchCondition)" || fail "${1##*/} has no launch condition saying \"$2\""
  grep -q 'LaunchConditions' "$log" || fail "the log shows no launch conditions"
}

# What the module's DllInstall writes for each row of the handler table,
# in the BITS-bit view, for VERSION and the module in ARCH; and the row's
# Approved entry.
expect_registered() {
  local version=$1 bits=$2 arch=$3 module values=0 want=0 out name
  module="$instdir\\$arch\\SyncShellIconOverlay.dll"
  while IFS=$'\t' read -r _ classId suffix _ _ _ _ _ description; do
    want=$((want + 5))
    name="!Veltaro Sync $version$suffix"
    out=$(query "HKLM\\Software\\Classes\\CLSID\\$classId" /reg:$bits)
    grep -qxF "    (Default)    REG_SZ    $name" <<<"$out" && values=$((values + 1))
    out=$(query "HKLM\\Software\\Classes\\CLSID\\$classId\\InprocServer32" /reg:$bits)
    grep -qxF "    (Default)    REG_SZ    $module" <<<"$out" && values=$((values + 1))
    grep -qxF "    ThreadingModel    REG_SZ    Apartment" <<<"$out" && values=$((values + 1))
    out=$(query "$overlays\\$name" /reg:$bits)
    grep -qxF "    (Default)    REG_SZ    $classId" <<<"$out" && values=$((values + 1))
    grep -qxF "    $classId    REG_SZ    Veltaro Sync $description" <<<"$(query "$approved" /reg:$bits)" && values=$((values + 1))
  done <<<"$rows"
  [ $values -eq $want ] || fail "$bits-bit view: $values of $want values for $version naming $module"
  names=$(query "$overlays" /reg:$bits | grep -o '!Veltaro Sync [^\\]*$' | sort | tr '\n' ' ')
  want_names=$(cut -f3 <<<"$rows" | sed "s/^/!Veltaro Sync $version/" | sort | tr '\n' ' ')
  [ "$names" = "$want_names" ] || fail "$bits-bit view: overlay identifiers of ours: $names"
}
expect_unregistered() {
  local bits=$1 classId
  while IFS=$'\t' read -r _ classId _; do
    ! key_exists "HKLM\\Software\\Classes\\CLSID\\$classId" /reg:$bits || fail "$bits-bit view: class $classId still registered"
    ! grep -qF "$classId" <<<"$(query "$approved" /reg:$bits)" || fail "$bits-bit view: $classId still approved"
  done <<<"$rows"
  ! grep -q '!Veltaro Sync' <<<"$(query "$overlays" /reg:$bits)" || fail "$bits-bit view: overlay identifiers left"
}
# One round of a host: every handler answering, the module of VERSION (any
# build) loaded from the final path.
expect_answers() {
  local bits=$1 version=$2 arch=$3 out=$4
  grep -qxF "round ok" <<<"$out" || fail "$bits-bit host: $out"
  [ "$(grep -c '^handler ' <<<"$out")" -eq "$(wc -l <<<"$rows")" ] || fail "$bits-bit host: not every handler: $out"
  grep -qE "^module C:\\\\Program Files\\\\Veltaro Sync\\\\$arch\\\\SyncShellIconOverlay\\.dll version $version\\.[0-9]+$" <<<"$out" ||
    fail "$bits-bit host: not module $version from $arch: $(grep '^module' <<<"$out")"
}
host_once() { $run "$1/installed-host.exe" 2>&1 | tr -d '\r'; }
source "$(dirname "${BASH_SOURCE[0]}")/holders.sh"
product_installed() { key_exists "$uninstallKeys\\$(product_code "$1")" /reg:64; }

case_msi_install() {
  begin msi-install || return
  msiexec /i "$(winpath "$msi_a")" /qn
  [ "$rc" = 0 ] || fail "install exited $rc"
  [ -s "$log" ] || fail "/l*v wrote no log"
  expect_registered "$ver_a" 32 x86
  expect_registered "$ver_a" 64 x64
  expect_answers 32 "$ver_a" x86 "$(host_once "$bin32")"
  expect_answers 64 "$ver_a" x64 "$(host_once "$bin64")"
  for file in "$dist_a"/x86/* "$dist_a"/x64/*; do
    cmp -s "$file" "$programFiles/${file#"$dist_a"/}" || fail "not installed as released: ${file#"$dist_a"/}"
  done
  product_installed "$msi_a" || fail "no Add/Remove Programs entry for $(product_code "$msi_a")"
  note "installed: the handler table's values in both views, every handler answering"
  msiexec /x "$(winpath "$msi_a")" /qn
  [ "$rc" = 0 ] || fail "removal exited $rc"
  expect_unregistered 32
  expect_unregistered 64
  ! product_installed "$msi_a" || fail "the product is still registered"
  [ ! -e "$programFiles" ] || fail "left behind: $(find "$programFiles" | tr '\n' ' ')"
  end
}

case_msi_upgrade_in_use() {
  begin msi-upgrade-in-use || return
  msiexec /i "$(winpath "$msi_a")" /qn
  [ "$rc" = 0 ] || fail "install $ver_a exited $rc"
  start_holder 32 "$bin32"
  start_holder 64 "$bin64"
  expect_answers 32 "$ver_a" x86 "$(holder_round 32)"
  expect_answers 64 "$ver_a" x64 "$(holder_round 64)"
  msiexec /i "$(winpath "$msi_b")" /qn /norestart
  [ "$rc" = 3010 ] || fail "upgrade to $ver_b with the modules in use exited $rc, not 3010"
  expect_answers 32 "$ver_a" x86 "$(holder_round 32 ask)"
  expect_answers 64 "$ver_a" x64 "$(holder_round 64 ask)"
  note "exit 3010; both holders still answer with $ver_a"
  expect_registered "$ver_b" 32 x86
  expect_registered "$ver_b" 64 x64
  pending=$(query "$sessionManager" /v PendingFileRenameOperations)
  for arch in x86 x64; do
    # Windows Installer writes the new file beside the one in use under a
    # name of its own and queues it over the final name.
    grep -qF ".tmp\\0\\??\\$instdir\\$arch\\SyncShellIconOverlay.dll" <<<"$pending" ||
      fail "no replacement of $arch\\SyncShellIconOverlay.dll waits for the restart: $pending"
  done
  ! product_installed "$msi_a" || fail "$ver_a is still registered as a product"
  product_installed "$msi_b" || fail "$ver_b is not registered as a product"
  stop_holder 32
  stop_holder 64
  $run wineboot -r >/dev/null 2>&1
  expect_answers 32 "$ver_b" x86 "$(host_once "$bin32")"
  expect_answers 64 "$ver_b" x64 "$(host_once "$bin64")"
  [ -z "$(find "$programFiles" -name '*.tmp')" ] || fail "files left waiting: $(find "$programFiles" -name '*.tmp')"
  note "after the restart: $ver_b in place and serving"
  end
}

case_msi_repair() {
  begin msi-repair || return
  msiexec /i "$(winpath "$msi_a")" /qn
  [ "$rc" = 0 ] || fail "install exited $rc"
  classId=$(head -n1 <<<"$rows" | cut -f2) icon=$(head -n1 <<<"$rows" | cut -f6)
  rm -f "$programFiles/x64/$icon"
  $run reg add "HKLM\\Software\\Classes\\CLSID\\$classId\\InprocServer32" /ve /d 'C:\elsewhere.dll' /f /reg:64 >/dev/null 2>&1
  msiexec /f "$(product_code "$msi_a")" /qn
  how="/f"
  if [ "$rc" = 1 ]; then
    # Wine's msiexec stops at /f with a product code ("not implemented
    # yet", exit 1); the same repair as /f's default mode, through the
    # properties that /f sets on Windows.
    how="REINSTALL=ALL REINSTALLMODE=pecms (Wine's msiexec does not carry out /f)"
    msiexec /i "$(winpath "$msi_a")" REINSTALL=ALL REINSTALLMODE=pecms /qn
  fi
  [ "$rc" = 0 ] || [ "$rc" = 3010 ] || fail "repair exited $rc"
  cmp -s "$dist_a/x64/$icon" "$programFiles/x64/$icon" || fail "x64\\$icon not restored"
  expect_registered "$ver_a" 64 x64
  expect_registered "$ver_a" 32 x86
  note "repair by $how, exit $rc: the icon file and the class value back"
  end
}

case_msi_downgrade() {
  begin msi-downgrade || return
  msiexec /i "$(winpath "$msi_b")" /qn
  [ "$rc" = 0 ] || fail "install $ver_b exited $rc"
  msiexec /i "$(winpath "$msi_a")" /qn
  [ "$rc" = 1603 ] || [ "$rc" = 1638 ] || fail "$ver_a over $ver_b exited $rc, not 1603 or 1638"
  refused_with "$msi_a" "A newer version of Veltaro Sync shell icon overlays is installed"
  expect_registered "$ver_b" 32 x86
  expect_registered "$ver_b" 64 x64
  ! product_installed "$msi_a" || fail "$ver_a was registered as a product"
  note "refused with $rc and its message; $ver_b untouched"
  end
}

case_msi_refuses_setup() {
  begin msi-refuses-setup || return
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup exited $rc"
  msiexec /i "$(winpath "$msi_a")" /qn
  [ "$rc" = 1603 ] || fail "the MSI over the setup's installation exited $rc, not 1603"
  refused_with "$msi_a" "installed by their setup program"
  ! product_installed "$msi_a" || fail "the MSI was registered as a product"
  expect_registered "$ver_a" 64 x64
  [ -f "$programFiles/Uninstall.exe" ] || fail "the setup's installation was changed"
  note "refused with 1603 and its message; the setup's installation untouched"
  end
}

case_msi_setup_refuses() {
  # Whether the setup program checks for the MSI is its script's business:
  # without the upgrade code in it, there is nothing to test yet.
  if ! grep -q '17B5ECCF-200D-4AD9-B294-C6A79787CBF3' "$root/installer/SyncShellIconOverlay.nsi"; then
    echo "== msi-setup-refuses"
    echo "skip msi-setup-refuses: the setup program does not look for the MSI's upgrade code"
    return
  fi
  begin msi-setup-refuses || return
  msiexec /i "$(winpath "$msi_a")" /qn
  [ "$rc" = 0 ] || fail "install exited $rc"
  setup "$setup_a"
  [ "$rc" != 0 ] && [ "$rc" != 3010 ] || fail "the setup over the MSI's installation exited $rc"
  [ ! -e "$programFiles/Uninstall.exe" ] || fail "the setup installed its uninstaller"
  product_installed "$msi_a" || fail "the MSI's installation is gone"
  expect_registered "$ver_a" 64 x64
  note "the setup refused with $rc: $(tr -d '\r' <"$work/setup.err" | head -n1)"
  end
}

case_msi_x86() {
  begin msi-x86 || return
  msiexec /i "$(winpath "$msi86_a")" /qn
  [ "$rc" = 1603 ] || fail "the x86 package on 64-bit Windows exited $rc, not 1603"
  refused_with "$msi86_a" "This package is for 32-bit Windows"
  expect_unregistered 32
  [ ! -e "$prefix/drive_c/Program Files (x86)/Veltaro Sync" ] && [ ! -e "$programFiles" ] || fail "files installed"
  end
}

# The strings of a version resource, as "Key=Value" lines.
version_strings() { strings -el "$1" | awk 'prev != "" { print prev "=" $0 } { prev = ($0 ~ /^(FileDescription|FileVersion|InternalName|OriginalFilename|LegalCopyright|ProductVersion)$/) ? $0 : "" }'; }
case_version_resources() {
  begin version-resources || return
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup exited $rc"
  own=$(version_strings "$setup_a")
  for want in "InternalName=SyncShellIconOverlay-setup" "OriginalFilename=${setup_a##*/}" "FileVersion=$ver_a.$build_a" \
              "FileDescription=Veltaro Sync shell icon overlays setup"; do
    grep -qxF "$want" <<<"$own" || fail "the setup program has no $want: $(tr '\n' ' ' <<<"$own")"
  done
  grep -qE '^LegalCopyright=Copyright \(C\) [0-9]{4} Veltaro$' <<<"$own" || fail "the setup program has no LegalCopyright"
  uninstaller=$(version_strings "$programFiles/Uninstall.exe")
  for want in "InternalName=Uninstall" "OriginalFilename=Uninstall.exe" "FileVersion=$ver_a.$build_a" \
              "FileDescription=Veltaro Sync shell icon overlays uninstaller"; do
    grep -qxF "$want" <<<"$uninstaller" || fail "the uninstaller has no $want: $(tr '\n' ' ' <<<"$uninstaller")"
  done
  for arch in x86 x64; do
    for binary in SyncShellIconOverlay.dll SyncOverlayDoctor.exe; do
      grep -qxF "FileVersion=$ver_a.$build_a" <<<"$(version_strings "$programFiles/$arch/$binary")" ||
        fail "$arch\\$binary is not $ver_a.$build_a"
    done
  done
  # Its own names must not cost it its integrity check: it still runs.
  out=$($run "$bin64/installed-host.exe" --run "$instdir\Uninstall.exe" /S 2>&1)
  [ "$(exit_code "$out")" = 0 ] || fail "the uninstaller with its own names exited $(exit_code "$out"): $out"
  note "setup, uninstaller, modules and doctors: their own names, $ver_a.$build_a"
  end
}

mkdir -p "$work"
for c in "${cases[@]}"; do
  case $c in
    msi-install) case_msi_install ;;
    msi-upgrade-in-use) case_msi_upgrade_in_use ;;
    msi-repair) case_msi_repair ;;
    msi-downgrade) case_msi_downgrade ;;
    msi-refuses-setup) case_msi_refuses_setup ;;
    msi-setup-refuses) case_msi_setup_refuses ;;
    msi-x86) case_msi_x86 ;;
    version-resources) case_version_resources ;;
    *) current=$c; fail "unknown case $c" ;;
  esac
done
[ $status -eq 0 ] && echo "packages end to end: ok" || echo "packages end to end: FAILED"
exit $status
