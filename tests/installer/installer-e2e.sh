#!/usr/bin/env bash
# The setup program end to end under Wine, each case in a prefix of its own
# cloned from the build's prefix:
#   install    setup /S: the four values of each handler in both registry views name the
#              installed modules, a separate process creates every handler
#              through CoCreateInstance and gets its icon; the uninstaller
#              leaves no key and no file of ours
#   upgrade    A installed and held by running processes (as Explorer holds
#              it), B installed: the holders keep answering, the registry
#              has B's names and the final path, the replacement waits in
#              PendingFileRenameOperations; after `wineboot -r` a new process
#              loads B and creates every handler
#   upgrade-idle  B over A that nothing holds: in place at once
#   other-folder  B into another folder: A's registration removed first;
#              A's uninstaller runs only where its folder is one only
#              administrators may change (Wine: never, see below)
#   remove-in-use, remove-pending  the uninstaller while processes hold A
#              (and with B waiting to replace it): nothing registered at
#              once, nothing left after the restart
#   no-rights  a target folder the setup may not write: it says so, exits 2
#              and changes nothing (fresh, and over an installed A)
#   bad-module a module regsvr32 cannot load: exit 2, nothing registered
#   missing    a release folder without a module: no setup program is built
#   signed     B's setup, signed and time-stamped: the uninstaller it writes
#              carries a valid signature and time stamp too (the release's
#              own files are checked beforehand)
#   quiet-uninstall  the entry's QuietUninstallString, as a deployment tool
#              runs it: when it returns, nothing of ours is registered or
#              installed, exit 0; nothing left in %TEMP% but its log
#   downgrade  A's setup over B: refused with 1638, B untouched;
#              /ALLOWDOWNGRADE installs A
#   same-version  A over A while processes hold it: identical files stay,
#              exit 0, nothing pending
#   locked-doctor  B over A with x64\SyncOverlayDoctor.exe held open: 3010,
#              the new doctor waits beside it and is in place after a restart
#   entry      the Add/Remove Programs entry, the approved-extension lists of
#              both views and the setup program's manifest and icon
#   protected-folder  a folder the setup makes outside Program Files gets
#              its protected DACL, one inside inherits; a pre-made one
#              others may change, holding a file not ours, is refused
#              (exit 2) before any file is written or the earlier
#              installation is touched
#   restart-prompt  interactive, clicked through as a user would (Wine's
#              null display driver): nothing asked when no restart is
#              needed; B over A in use and the removal in use ask "Restart
#              now?" (answered No) and exit 3010
#   trust      a user's folder with our names planted in it (the module
#              and its _new replacement): nothing of it is loaded, it is
#              taken over and gets our files; one holding a DLL not ours is
#              refused with exit 2 before anything runs
#   old-uninstaller  an InstallLocation a user can change, with an
#              Uninstall.exe planted there: neither adopted nor run
#   dotdot     /D=C:\Program Files\..\Veltaro Here is C:\Veltaro Here, with
#              its own DACL; its short name in lower case is the same
#              folder; a folder the setup makes above the install folder
#              gets that DACL too
#   reinstall-pending  a setup after a removal in use, before the restart:
#              the restart deletes none of its files
#   append-s   UninstallString with /S appended waits and removes
#   switches   /? prints the reference; /s and any letter case work;
#              misplaced /D=, a quoted /D=, unknown switches: 1639 and one
#              line on standard error, no window
#   log        the log in %TEMP% and at /LOG=: found, decided, written,
#              registered, queued, exit code
#   concurrent a second setup while one runs: 1618
#   arm64      the native machine is logged; ARM64 refused with 1633
#              (skipped unless the platform says ARM64)
#   msi-installed  a package with the MSI's upgrade code installed by
#              msiexec: the setup refuses with 3; once removed, it installs
#   installer-e2e.sh DIST_A DIST_B BIN32 BIN64 BASE_PREFIX WORK_DIR [CASE...]
# The cases run E2E_JOBS at a time (default 1), each in a work folder of its
# own; their lines come in case order. Three at a time save about a minute
# on two cores, but in one of three runs Wine then failed to start a case's
# first setup program, so one at a time stays the default.
# DIST_A, DIST_B: release folders of two versions; BIN32, BIN64: build
# folders holding installed-host.exe. SIGN_CA, when set, is the CA that
# signed B (the signed case needs it).
set -uo pipefail
# A command's output is searched as a here-string, never as `cmd | grep -q`:
# under pipefail that fails when grep stops reading before cmd has written
# all of it (SIGPIPE), and so hides a match under `!` or `&& fail`.
dist_a=$1 dist_b=$2 bin32=$3 bin64=$4 base=$5 work=$6
shift 6
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(install upgrade upgrade-idle other-folder remove-in-use remove-pending no-rights bad-module missing
  signed quiet-uninstall downgrade same-version locked-doctor entry protected-folder restart-prompt
  trust old-uninstaller dotdot reinstall-pending append-s switches log concurrent arm64 msi-installed)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/clone-prefix.sh"

version_of() { sed -n 's/^.*SyncShellIconOverlay-\([0-9.]*\)\(-UNSIGNED\)\{0,1\}-setup\.exe$/\1/p' <(ls "$1"); }
ver_a=$(version_of "$dist_a") ver_b=$(version_of "$dist_b")
setup_a=$(ls "$dist_a"/*-setup.exe) setup_b=$(ls "$dist_b"/*-setup.exe)

status=0
case_failed=0
fail() { echo "FAIL [$current]: $*"; status=1; case_failed=1; }
note() { echo "  $*"; }

clsids=("{581FFA02-FC33-0003-0402-95003A5CDE89}" "{581FFA03-FC33-0003-0402-95003A5CDE89}" "{581FFA04-FC33-0003-0402-95003A5CDE89}")
suffixes=(RW RO Done)
# These expected texts stay the test's own; their number is the table's.
[ ${#clsids[@]} -eq "$(bash "$here/../../tools/handler-icons.sh" | wc -l)" ] ||
  { echo "FAIL: the handler table has rows this test does not expect"; exit 1; }
overlays='HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\ShellIconOverlayIdentifiers'
sessionManager='HKLM\System\CurrentControlSet\Control\Session Manager'
uninstallKey='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltaro Sync Shell Icon Overlays'
# Exit codes are read by a Windows process (installed-host --run): Wine
# hands a Unix parent only the low 8 bits (3010 would read as 194).
rebootRequired=3010
newerInstalled=1638
approved='HKLM\Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved'

query() { $run reg query "$@" 2>/dev/null | tr -d '\r'; }
key_exists() { $run reg query "$@" >/dev/null 2>&1; }
winpath() { $run winepath -w "$1" | tr -d '\r'; }
unixpath() { $run winepath -u "$1" | tr -d '\r'; }

begin() {
  current=$1 case_failed=0
  echo "== $current"
  prefix=$work/$current
  clone_prefix "$base" "$prefix" || { fail "cloning $base"; return 1; }
  programFiles="$prefix/drive_c/Program Files/Veltaro Sync"
  instdir='C:\Program Files\Veltaro Sync'
}
end() {
  drop_prefix "$prefix"
  [ $case_failed -eq 0 ] && echo "ok $current"
}

# The full exit code from the "exit N" line of installed-host --run.
exit_code() { tr -d '\r' <<<"$1" | sed -n 's/^exit \([0-9]*\)$/\1/p'; }

setup() {  # setup.exe [args]: runs it silently, sets $rc and $said (stderr)
  local exe=$1 out
  shift
  out=$($run "$bin64/installed-host.exe" --run "$(winpath "$exe")" /S "$@" 2>"$work/setup.err")
  rc=$(exit_code "$out")
  [ -n "$rc" ] || rc="none: $out"
  said=$(tr -d '\r' <"$work/setup.err")
}

# The removal as a deployment tool runs it: the uninstall entry's
# QuietUninstallString, waited for, its exit code read in full.
uninstall() {
  local out
  out=$($run "$bin64/installed-host.exe" --run-registered QuietUninstallString 2>&1)
  rc=$(exit_code "$out")
  [ -n "$rc" ] || rc="none: $out"
}

# The four values of each handler for VERSION in the BITS-bit view, naming the module in
# the folder ARCH of the installation, which exists; and no other names of
# ours.
expect_registered() {
  local version=$1 bits=$2 arch=$3 values=0 i out name module
  module="$instdir\\$arch\\SyncShellIconOverlay.dll"
  for i in "${!clsids[@]}"; do
    name="!Veltaro Sync $version${suffixes[$i]}"
    out=$(query "HKLM\\Software\\Classes\\CLSID\\${clsids[$i]}" /reg:$bits)
    grep -qxF "    (Default)    REG_SZ    $name" <<<"$out" && values=$((values + 1))
    out=$(query "HKLM\\Software\\Classes\\CLSID\\${clsids[$i]}\\InprocServer32" /reg:$bits)
    grep -qxF "    (Default)    REG_SZ    $module" <<<"$out" && values=$((values + 1))
    grep -qxF "    ThreadingModel    REG_SZ    Apartment" <<<"$out" && values=$((values + 1))
    out=$(query "$overlays\\$name" /reg:$bits)
    grep -qxF "    (Default)    REG_SZ    ${clsids[$i]}" <<<"$out" && values=$((values + 1))
  done
  [ $values -eq $((4 * ${#clsids[@]})) ] ||
    fail "$bits-bit view: $values of $((4 * ${#clsids[@]})) values for $version naming $module"
  [ -f "$(unixpath "$module")" ] || fail "$module is registered but missing"
  names=$(query "$overlays" /reg:$bits | grep -o '!Veltaro Sync [^\\]*$' | sort | tr '\n' ' ')
  [ "$names" = "!Veltaro Sync ${version}Done !Veltaro Sync ${version}RO !Veltaro Sync ${version}RW " ] ||
    fail "$bits-bit view: overlay identifiers of ours: $names"
  note "$bits-bit view: the $((4 * ${#clsids[@]})) values of $version naming $arch\\SyncShellIconOverlay.dll"
}

expect_unregistered() {
  local bits=$1 i identifiers
  for i in "${!clsids[@]}"; do
    ! key_exists "HKLM\\Software\\Classes\\CLSID\\${clsids[$i]}" /reg:$bits ||
      fail "$bits-bit view: class ${clsids[$i]} still registered"
  done
  identifiers=$(query "$overlays" /reg:$bits)
  grep -q '!Veltaro Sync' <<<"$identifiers" && fail "$bits-bit view: overlay identifiers left: $(grep Veltaro <<<"$identifiers")"
  ! key_exists "$uninstallKey" /reg:$bits || fail "$bits-bit view: uninstall entry left"
}

# One round of the host of BITS: every handler created and answering, and
# the module of VERSION loaded from the final path.
expect_answers() {
  local bits=$1 version=$2 arch=$3 out=$4 folder
  folder="$instdir\\$arch"
  grep -qxF "round ok" <<<"$out" || fail "$bits-bit host: $out"
  [ "$(grep -c '^handler ' <<<"$out")" -eq ${#clsids[@]} ] || fail "$bits-bit host: not ${#clsids[@]} handlers: $out"
  grep -qxF "module $folder\\SyncShellIconOverlay.dll version $version" <<<"$(sed 's/^\(module .* version [0-9]*\.[0-9]*\.[0-9]*\)\.[0-9]*$/\1/' <<<"$out")" ||
    fail "$bits-bit host: not module $version from $folder: $(grep '^module' <<<"$out")"
}
# The same, each handler's icon file from the installed folder.
expect_round() {
  local bits=$1 arch=$3 out=$4 folder suffix
  folder="$instdir\\$arch"
  expect_answers "$@"
  for suffix in done ro rw; do
    grep -qF "icon $folder\\$suffix.ico flags 1 priority 0" <<<"$out" ||
      fail "$bits-bit host: no $suffix.ico from $folder: $(grep "^handler.*$suffix" <<<"$out")"
  done
}

host_once() { $run "$1/installed-host.exe" 2>&1 | tr -d '\r'; }

case_install() {
  begin install || return
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup exited $rc: $said"
  expect_registered "$ver_a" 32 x86
  expect_registered "$ver_a" 64 x64
  expect_round 32 "$ver_a" x86 "$(host_once "$bin32")"
  expect_round 64 "$ver_a" x64 "$(host_once "$bin64")"
  [ -n "$(query "$uninstallKey" /reg:64 | grep "DisplayVersion    REG_SZ    $ver_a")" ] || fail "no uninstall entry for $ver_a"
  # Every file of the release's x86/ and x64/ is installed, the same bytes.
  for file in "$dist_a"/x86/* "$dist_a"/x64/*; do
    installed="$programFiles/${file#"$dist_a"/}"
    cmp -s "$file" "$installed" || fail "not installed as released: ${file#"$dist_a"/}"
  done
  uninstall
  [ "$rc" = 0 ] || fail "uninstaller of a module nothing holds exited $rc"
  expect_unregistered 32
  expect_unregistered 64
  $run wineboot -r >/dev/null 2>&1
  [ ! -e "$programFiles" ] || fail "left behind: $(find "$programFiles" | tr '\n' ' ')"
  [ ! -e "$prefix/drive_c/Program Files (x86)/Veltaro Sync" ] || fail "a Program Files (x86) folder of ours"
  end
}

# A host that keeps the handlers, and so the module, until told to quit.
source "$(dirname "${BASH_SOURCE[0]}")/holders.sh"

expect_pending() {  # ARCH: the replacement of ARCH's module waits for the next start
  local from to
  from="\\??\\$instdir\\$1\\SyncShellIconOverlay_new.dll" to="\\??\\$instdir\\$1\\SyncShellIconOverlay.dll"
  grep -qF "$from\\0!$to" <<<"$(query "$sessionManager" /v PendingFileRenameOperations)" ||
    fail "no pending replacement $from -> $to: $(query "$sessionManager" /v PendingFileRenameOperations)"
}

case_upgrade() {
  begin upgrade || return
  [ "$ver_a" != "$ver_b" ] || fail "A and B have one version ($ver_a): the upgrade proves nothing"
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  start_holder 32 "$bin32"
  start_holder 64 "$bin64"
  expect_round 32 "$ver_a" x86 "$(holder_round 32)"
  expect_round 64 "$ver_a" x64 "$(holder_round 64)"

  setup "$setup_b"
  [ "$rc" = $rebootRequired ] || fail "setup $ver_b over a module in use exited $rc, not 3010: $said"
  note "setup $ver_b with $ver_a in use: exit code 3010 (a restart completes it)"
  expect_round 32 "$ver_a" x86 "$(holder_round 32 ask)"
  expect_round 64 "$ver_a" x64 "$(holder_round 64 ask)"
  note "both holders still answer with $ver_a"
  expect_registered "$ver_b" 32 x86
  expect_registered "$ver_b" 64 x64
  expect_pending x86
  expect_pending x64
  [ -f "$programFiles/x86/SyncShellIconOverlay_new.dll" ] && [ -f "$programFiles/x64/SyncShellIconOverlay_new.dll" ] ||
    fail "no _new.dll beside a module in use"
  stop_holder 32
  stop_holder 64

  $run wineboot -r >/dev/null 2>&1
  [ ! -e "$programFiles/x86/SyncShellIconOverlay_new.dll" ] || fail "x86 _new.dll still there after the restart"
  [ ! -e "$programFiles/x64/SyncShellIconOverlay_new.dll" ] || fail "x64 _new.dll still there after the restart"
  expect_round 32 "$ver_b" x86 "$(host_once "$bin32")"
  expect_round 64 "$ver_b" x64 "$(host_once "$bin64")"
  expect_registered "$ver_b" 32 x86
  expect_registered "$ver_b" 64 x64
  note "after the restart: $ver_b in place and serving"
  end
}

# Removal while Explorer holds the module, once with A alone and once with
# B's replacement still pending: our entries go at once, the holders keep
# answering with what they loaded, and after the restart no file is left
# (the pending replacement must not bring a module back).
case_remove_in_use() {
  local pending=$1
  begin "remove-in-use${pending:+-$pending}" || return
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  start_holder 32 "$bin32"
  start_holder 64 "$bin64"
  holder_round 32 >/dev/null
  holder_round 64 >/dev/null
  if [ -n "$pending" ]; then
    setup "$setup_b"
    [ "$rc" = $rebootRequired ] || fail "setup $ver_b over a module in use exited $rc: $said"
  fi
  uninstall
  [ "$rc" = $rebootRequired ] || fail "uninstaller with the module in use exited $rc, not 3010"
  expect_unregistered 32
  expect_unregistered 64
  # The icon files are gone: the handlers now offer the module's own icons.
  expect_answers 32 "$ver_a" x86 "$(holder_round 32 ask)"
  expect_answers 64 "$ver_a" x64 "$(holder_round 64 ask)"
  note "removed${pending:+ with $ver_b pending}: nothing registered, both holders still answer"
  stop_holder 32
  stop_holder 64
  $run wineboot -r >/dev/null 2>&1
  [ ! -e "$programFiles" ] || fail "left behind after the restart: $(find "$programFiles" | tr '\n' ' ')"
  expect_unregistered 32
  expect_unregistered 64
  end
}

# With nothing holding the module, B simply takes A's place: no restart, no
# replacement pending, and A's names gone with A.
case_upgrade_idle() {
  begin upgrade-idle || return
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  setup "$setup_b"
  [ "$rc" = 0 ] || fail "setup $ver_b over an idle $ver_a exited $rc: $said"
  expect_registered "$ver_b" 32 x86
  expect_registered "$ver_b" 64 x64
  grep -qF 'Veltaro Sync' <<<"$(query "$sessionManager" /v PendingFileRenameOperations)" &&
    fail "a replacement is pending although nothing held the module"
  [ ! -e "$programFiles/x86/SyncShellIconOverlay_new.dll" ] || fail "an x86 _new.dll"
  expect_round 32 "$ver_b" x86 "$(host_once "$bin32")"
  expect_round 64 "$ver_b" x64 "$(host_once "$bin64")"
  end
}

# B into another folder (/D=) over A: A's installation is removed first,
# so that no names of A stay and A's uninstaller cannot later take B's keys.
case_other_folder() {
  begin other-folder || return
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  setup "$setup_b" '/D=C:\VeltaroOverlays'
  [ "$rc" = 0 ] || fail "setup $ver_b into another folder exited $rc: $said"
  instdir='C:\VeltaroOverlays'
  expect_registered "$ver_b" 32 x86
  expect_registered "$ver_b" 64 x64
  expect_round 32 "$ver_b" x86 "$(host_once "$bin32")"
  expect_round 64 "$ver_b" x64 "$(host_once "$bin64")"
  grep -qF "InstallLocation    REG_SZ    $instdir" <<<"$(query "$uninstallKey" /reg:64)" ||
    fail "uninstall entry: $(query "$uninstallKey" /reg:64)"
  if trusted_owner 'C:\Program Files\Veltaro Sync'; then
    [ ! -e "$programFiles" ] || fail "the first folder is still there: $(find "$programFiles" | tr '\n' ' ')"
    note "$ver_a removed from Program Files by its uninstaller, $ver_b registered in $instdir"
  else
    # Wine makes every file's owner the user: no folder is one that only
    # administrators may change, so A's uninstaller is not run.
    grep -qF "nothing was run from it, its registration was removed, its files stay" <<<"$said" ||
      fail "the setup did not say that A's folder was left: $said"
    note "A's folder is owned by $(owner_of 'C:\Program Files\Veltaro Sync') here: its registration removed, not run, \"$said\""
    # A's uninstaller left there, run by hand: it takes its own files, and
    # leaves B's registration, which names another folder, alone.
    out=$($run "$bin64/installed-host.exe" --run-line "\"C:\\Program Files\\Veltaro Sync\\Uninstall.exe\" /S" 2>&1)
    [ "$(exit_code "$out")" = 0 ] || fail "A's uninstaller left behind exited $(exit_code "$out")"
    expect_registered "$ver_b" 32 x86
    expect_registered "$ver_b" 64 x64
    [ -z "$(find "$programFiles" -mindepth 1 ! -name Uninstall.exe 2>/dev/null)" ] ||
      fail "A's uninstaller left its files: $(find "$programFiles" -mindepth 1 | tr '\n' ' ')"
    note "A's uninstaller run by hand: its files gone, $ver_b in $instdir still registered"
  fi
  end
}

# Root passes Unix permission checks, so the folder is made immutable; a
# plain write into it from here tells whether that holds on this machine.
deny_writes() {
  chattr +i "$1" 2>/dev/null && ! (: >"$1/.probe") 2>/dev/null
}

case_no_rights() {
  begin no-rights || return
  mkdir -p "$programFiles"
  if ! deny_writes "$programFiles"; then
    echo "SKIP [$current]: this file system lets root write an immutable folder, or chattr is refused here"
    end
    return
  fi
  setup "$setup_a"
  [ "$rc" = 2 ] || fail "setup into a folder it may not write exited $rc"
  grep -qF "cannot write to $instdir" <<<"$said" || fail "setup did not say why: $said"
  expect_unregistered 32
  expect_unregistered 64
  note "fresh: exit 2, \"$said\", nothing registered"
  chattr -i "$programFiles"

  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  deny_writes "$programFiles/x64" || fail "could not make x64 immutable again"
  setup "$setup_b"
  [ "$rc" = 2 ] || fail "setup $ver_b into a folder it may not write exited $rc"
  grep -qF "cannot write to $instdir\\x64" <<<"$said" || fail "setup did not say why: $said"
  chattr -i "$programFiles/x64"
  expect_registered "$ver_a" 32 x86
  expect_registered "$ver_a" 64 x64
  expect_round 32 "$ver_a" x86 "$(host_once "$bin32")"
  expect_round 64 "$ver_a" x64 "$(host_once "$bin64")"
  note "over $ver_a: exit 2, $ver_a still registered and serving"
  end
}

# A module that regsvr32 cannot load (a damaged package): the x86 one has
# been registered by then and must go again, with the files of a first
# installation.
case_bad_module() {
  begin bad-module || return
  local copy=$work/bad-module-release
  rm -rf "$copy" && cp -a "$dist_b" "$copy" && rm -f "$copy"/*-setup.exe
  head -c 4096 "$dist_b/x64/SyncShellIconOverlay.dll" >"$copy/x64/SyncShellIconOverlay.dll"
  bash "$ssio_root/tools/make-installer.sh" "$copy" "$ver_b" "$copy/damaged-setup.exe" >/dev/null || fail "make-installer"
  setup "$copy/damaged-setup.exe"
  [ "$rc" = 2 ] || fail "setup with a damaged x64 module exited $rc"
  grep -qF "could not be registered" <<<"$said" || fail "setup did not say why: $said"
  expect_unregistered 32
  expect_unregistered 64
  [ ! -e "$programFiles" ] || fail "a failed first installation left: $(find "$programFiles" | tr '\n' ' ')"
  note "exit 2, \"$said\", nothing registered, no files"
  rm -rf "$copy"
  end
}

case_missing() {
  current=missing case_failed=0
  echo "== $current"
  local arch copy out
  for arch in x86 x64; do
    copy=$work/missing-$arch
    rm -rf "$copy" && cp -a "$dist_b" "$copy" && rm -f "$copy"/*-setup.exe "$copy/$arch/SyncShellIconOverlay.dll"
    out=$(bash "$ssio_root/tools/make-installer.sh" "$copy" "$ver_b" "$copy/setup.exe" 2>&1)
    rc=$?
    [ "$rc" -ne 0 ] || fail "a folder without $arch's module made a setup program"
    grep -qF "$arch/SyncShellIconOverlay.dll is missing" <<<"$out" || fail "did not say which module is missing: $out"
    [ ! -e "$copy/setup.exe" ] || fail "a setup program was left without $arch's module"
    note "without $arch\\SyncShellIconOverlay.dll: exit $rc, \"$out\""
    rm -rf "$copy"
  done
  [ $case_failed -eq 0 ] && echo "ok $current"
}

# Every file of a release's x86/ and x64/ installed as released, and no
# replacement waiting beside one.
expect_files_of() {  # DIST
  local file installed
  for file in "$1"/x86/* "$1"/x64/*; do
    installed="$programFiles/${file#"$1"/}"
    cmp -s "$file" "$installed" || fail "not installed as released in ${1##*/}: ${file#"$1"/}"
  done
  [ -z "$(find "$programFiles" -name '*_new.*')" ] || fail "replacements left: $(find "$programFiles" -name '*_new.*' | tr '\n' ' ')"
}
no_pending() { ! grep -qF 'Veltaro Sync' <<<"$(query "$sessionManager" /v PendingFileRenameOperations)"; }

# The uninstaller that B's signed setup writes is signed, before it was
# embedded, with the same certificate (run-installer-tests.sh checks every
# file of the release itself).
case_signed() {
  begin signed || return
  if [ -z "${SIGN_CA:-}" ]; then
    fail "SIGN_CA is not set: B was not signed"
    end
    return
  fi
  setup "$setup_b"
  [ "$rc" = 0 ] || fail "signed setup $ver_b exited $rc: $said"
  out=$(osslsigncode verify -CAfile "$SIGN_CA" -TSA-CAfile "$SIGN_CA" -in "$programFiles/Uninstall.exe" 2>&1)
  grep -qx 'Succeeded' <<<"$out" || fail "the installed Uninstall.exe is not validly signed: $(tail -n3 <<<"$out")"
  grep -q 'Message digest algorithm *: SHA256' <<<"$out" || fail "Uninstall.exe not signed with SHA-256"
  grep -q 'Timestamp Server Signature verification: ok' <<<"$out" || fail "Uninstall.exe carries no valid time stamp"
  expect_round 64 "$ver_b" x64 "$(host_once "$bin64")"
  note "signed setup ran; Uninstall.exe it wrote: signature and time stamp valid against the test CA"
  end
}

# The documented silent removal returns when the work is done: at that
# moment no key, value or file of ours but the spent uninstaller (which
# Wine will not let a running program move away) is left, and it leaves
# nothing in %TEMP%.
case_quiet_uninstall() {
  begin quiet-uninstall || return
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  local temp before after
  temp=$(unixpath "$($run cmd /c echo %TEMP% | tr -d '\r')")
  before=$(ls -A "$temp" "$prefix/drive_c/windows/temp" 2>/dev/null | sort)
  uninstall
  [ "$rc" = 0 ] || fail "QuietUninstallString exited $rc, not 0"
  expect_unregistered 32
  expect_unregistered 64
  for bits in 32 64; do
    grep -q '581FFA0' <<<"$(query "$approved" /reg:$bits)" && fail "$bits-bit view: approved-extension values left"
  done
  left=$(cd "$programFiles" 2>/dev/null && find . -mindepth 1 ! -name Uninstall.exe)
  [ -z "$left" ] || fail "left when the removal returned: $left"
  after=$(ls -A "$temp" "$prefix/drive_c/windows/temp" 2>/dev/null | grep -v '^SyncShellIconOverlay-removal-[0-9]*-[0-9]\.log$' | sort)
  [ "$before" = "$after" ] || fail "%TEMP% changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"
  tail -n1 "$temp"/SyncShellIconOverlay-removal-*.log | tr -d '\r' | grep -qx 'exit 0' || fail "the removal's log does not end in its exit code"
  $run wineboot -r >/dev/null 2>&1
  [ ! -e "$programFiles" ] || fail "left after the restart: $(find "$programFiles" | tr '\n' ' ')"
  note "QuietUninstallString: exit 0 once everything was gone, nothing in %TEMP% but the removal's log, nothing after the restart"
  end
}

case_downgrade() {
  begin downgrade || return
  setup "$setup_b"
  [ "$rc" = 0 ] || fail "setup $ver_b exited $rc: $said"
  setup "$setup_a"
  [ "$rc" = $newerInstalled ] || fail "setup $ver_a over $ver_b exited $rc, not $newerInstalled"
  grep -qF "version $ver_b is installed, newer than $ver_a" <<<"$said" || fail "setup did not say why: $said"
  expect_registered "$ver_b" 32 x86
  expect_registered "$ver_b" 64 x64
  expect_files_of "$dist_b"
  note "refused: exit $rc, \"$said\""
  setup "$setup_a" /ALLOWDOWNGRADE
  [ "$rc" = 0 ] || fail "setup $ver_a /ALLOWDOWNGRADE exited $rc: $said"
  expect_registered "$ver_a" 32 x86
  expect_registered "$ver_a" 64 x64
  expect_files_of "$dist_a"
  expect_round 64 "$ver_a" x64 "$(host_once "$bin64")"
  note "/ALLOWDOWNGRADE: $ver_a installed"
  end
}

# A repair, or a deployment run again, while Explorer holds the module.
case_same_version() {
  begin same-version || return
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  start_holder 32 "$bin32"
  start_holder 64 "$bin64"
  holder_round 32 >/dev/null
  holder_round 64 >/dev/null
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a over itself in use exited $rc, not 0: $said"
  no_pending || fail "a replacement is pending: $(query "$sessionManager" /v PendingFileRenameOperations)"
  expect_files_of "$dist_a"
  expect_registered "$ver_a" 32 x86
  expect_registered "$ver_a" 64 x64
  expect_round 32 "$ver_a" x86 "$(holder_round 32 ask)"
  expect_round 64 "$ver_a" x64 "$(holder_round 64 ask)"
  stop_holder 32
  stop_holder 64
  note "$ver_a over itself in use: exit 0, the same files, nothing pending, holders answer"
  end
}

case_locked_doctor() {
  begin locked-doctor || return
  local doctor="$instdir\\x64\\SyncOverlayDoctor.exe" fifo=$work/lock.in line
  if [ ! -f "$dist_b/x64/SyncOverlayDoctor.exe" ]; then
    echo "SKIP [$current]: the release has no doctor"
    end
    return
  fi
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  rm -f "$fifo" && mkfifo "$fifo"
  $run "$bin64/installed-host.exe" --lock "$doctor" <"$fifo" >"$work/lock.out" 2>&1 &
  local locker=$!
  exec {lock_fd}>"$fifo"
  for _ in $(seq 50); do grep -q locked "$work/lock.out" 2>/dev/null && break; sleep 0.2; done
  grep -q locked "$work/lock.out" || fail "could not hold the doctor open: $(cat "$work/lock.out")"
  setup "$setup_b"
  [ "$rc" = $rebootRequired ] || fail "setup $ver_b with the doctor held open exited $rc, not 3010: $said"
  cmp -s "$dist_b/x64/SyncOverlayDoctor.exe" "$programFiles/x64/SyncOverlayDoctor_new.exe" ||
    fail "B's doctor is not waiting beside the one held open"
  grep -qF "\\??\\$instdir\\x64\\SyncOverlayDoctor_new.exe\\0!\\??\\$doctor" <<<"$(query "$sessionManager" /v PendingFileRenameOperations)" ||
    fail "no pending replacement of the doctor: $(query "$sessionManager" /v PendingFileRenameOperations)"
  exec {lock_fd}>&-
  wait "$locker"
  $run wineboot -r >/dev/null 2>&1
  expect_files_of "$dist_b"
  expect_round 64 "$ver_b" x64 "$(host_once "$bin64")"
  note "doctor held open: exit 3010, B's doctor in place after the restart, every file B's"
  end
}

# What Add/Remove Programs, an approved-extensions policy and the shell see.
case_entry() {
  begin entry || return
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  local entry kb bits clsid
  entry=$(query "$uninstallKey" /reg:64)
  grep -qF "DisplayIcon    REG_SZ    \"$instdir\\Uninstall.exe\",0" <<<"$entry" || fail "DisplayIcon: $entry"
  grep -qE '^    HelpLink    REG_SZ    https://' <<<"$entry" || fail "no HelpLink: $entry"
  # What a detection rule reads, in the 64-bit view.
  grep -qxF "    DisplayVersion    REG_SZ    $ver_a" <<<"$entry" || fail "DisplayVersion: $entry"
  grep -qxF "    VersionMajor    REG_DWORD    0x${ver_a%%.*}" <<<"$entry" || fail "VersionMajor: $entry"
  local minor=${ver_a#*.}
  grep -qxF "    VersionMinor    REG_DWORD    0x${minor%%.*}" <<<"$entry" || fail "VersionMinor: $entry"
  # Today, or yesterday when the setup ran just before midnight.
  grep -qxE "    InstallDate    REG_SZ    ($(date +%Y%m%d)|$(date -d '-1 day' +%Y%m%d))" <<<"$entry" ||
    fail "InstallDate (today, $(date +%Y%m%d)): $entry"
  kb=$(sed -n 's/^    EstimatedSize    REG_DWORD    //p' <<<"$entry")
  [ -n "$kb" ] && [ $((kb)) -ge $(($(du -sk "$programFiles" | cut -f1) * 9 / 10)) ] ||
    fail "EstimatedSize $kb KB for a folder of $(du -sk "$programFiles" | cut -f1) KB"
  for bits in 32 64; do
    for clsid in "${clsids[@]}"; do
      grep -qF "    $clsid    REG_SZ    Veltaro Sync" <<<"$(query "$approved" /reg:$bits)" ||
        fail "$bits-bit view: $clsid is not an approved shell extension"
    done
  done
  # The manifest and the icon group are stored uncompressed in the image.
  grep -qaE '<dpiAware( [^>]*)?>true</dpiAware>' "$setup_a" || fail "the setup program's manifest is not DPI-aware"
  local icons ico found=no
  icons=$(mktemp -d)
  wrestool -x -t 14 -o "$icons/" "$setup_a" 2>/dev/null
  icotool -x -w 256 -o "$icons/ours.png" "$ssio_root/res/setup.ico"
  for ico in "$icons"/*.ico; do
    icotool -x -w 256 -o "$icons/theirs.png" "$ico" 2>/dev/null && cmp -s "$icons/ours.png" "$icons/theirs.png" && found=yes
  done
  [ $found = yes ] || fail "the setup program does not carry res/setup.ico ($(ls "$icons"))"
  rm -rf "$icons"
  uninstall
  for bits in 32 64; do
    grep -q '581FFA0' <<<"$(query "$approved" /reg:$bits)" && fail "$bits-bit view: approved-extension values left after removal"
  done
  note "DisplayIcon, HelpLink, EstimatedSize $kb KB; approved in both views; DPI-aware manifest, own icon"
  end
}

# The DACL as Windows code reads it back. Wine keeps no security descriptor
# of its own for a file: it answers with one made from the Unix mode (the
# owner, SYSTEM, and Everyone for the "other" bits), so a probe of a scratch
# folder first tells whether a DACL set is a DACL read back.
dacl_of() { $run "$bin64/installed-host.exe" --dacl "$1" | tr -d '\r'; }
owner_of() { $run "$bin64/installed-host.exe" --owner "$1" | tr -d '\r'; }
# The platform's answer, not the setup's: is the folder owned by
# Administrators, SYSTEM or TrustedInstaller?
trusted_owner() {
  case $(owner_of "$1") in
    S-1-5-32-544 | S-1-5-18 | S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464) return 0 ;;
    *) return 1 ;;
  esac
}
protectedDacl='D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)'

case_protected_folder() {
  begin protected-folder || return
  local probe='C:\ssio-dacl-probe' exact=no dacl
  mkdir -p "$prefix/drive_c/ssio-dacl-probe"
  $run "$bin64/installed-host.exe" --set-dacl "$probe" "$protectedDacl" >/dev/null
  [ "$(dacl_of "$probe")" = "$protectedDacl" ] && exact=yes
  rm -rf "$prefix/drive_c/ssio-dacl-probe"

  # Inside Program Files the folder keeps what it inherits.
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup into Program Files exited $rc: $said"
  dacl=$(dacl_of "$instdir")
  if [ $exact = yes ]; then
    [[ $dacl != D:P* ]] || fail "$instdir has a DACL of its own: $dacl"
  else
    grep -qF '(A;OICI;0x1200a9;;;WD)' <<<"$dacl" || fail "$instdir reads back $dacl, not what a new folder inherits"
  fi
  note "created in Program Files: inherited, $dacl"

  setup "$setup_a" '/D=C:\VeltaroOverlays'
  [ "$rc" = 0 ] || fail "setup into C:\\VeltaroOverlays exited $rc: $said"
  instdir='C:\VeltaroOverlays' programFiles=$prefix/drive_c/VeltaroOverlays
  dacl=$(dacl_of "$instdir")
  if [ $exact = yes ]; then
    [ "$dacl" = "$protectedDacl" ] || fail "$instdir has $dacl, not $protectedDacl"
  else
    # Wine's view: nothing for Everyone, so the setup's DACL left no right
    # to others (a folder made without it reads back with Everyone 0x1200a9).
    grep -qF ';;;WD)' <<<"$dacl" && fail "$instdir reads back $dacl: others keep rights"
    note "Wine reads DACLs back from the Unix mode only"
  fi
  note "created outside Program Files: $dacl"

  # A folder that others may change, made before the setup runs and holding
  # a file that is not ours, over an installation in another folder:
  # refused before either is touched (a folder of ours only would be taken
  # over; the trust case shows that).
  mkdir -p "$prefix/drive_c/SharedOverlays"
  echo "a user's notes" >"$prefix/drive_c/SharedOverlays/notes.txt"
  $run "$bin64/installed-host.exe" --set-dacl 'C:\SharedOverlays' 'D:(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)' >/dev/null
  grep -qE ';(FA|0x1301ff);;;WD\)' <<<"$(dacl_of 'C:\SharedOverlays')" ||
    fail "could not give Everyone rights to the pre-made folder: $(dacl_of 'C:\SharedOverlays')"
  setup "$setup_b" '/LOG=C:\shared.log' '/D=C:\SharedOverlays'
  [ "$rc" = 2 ] || fail "setup into a folder others may change exited $rc, not 2"
  grep -qF "S-1-1-0 may change it" "$prefix/drive_c/shared.log" ||
    fail "the log does not name Everyone's entry: $(grep -F 'found C:' "$prefix/drive_c/shared.log")"
  grep -qF 'C:\SharedOverlays exists, users other than administrators may change it, and it holds C:\SharedOverlays\notes.txt' <<<"$said" ||
    fail "setup did not say why: $said"
  [ "$(ls -A "$prefix/drive_c/SharedOverlays")" = notes.txt ] || fail "files written: $(ls -A "$prefix/drive_c/SharedOverlays")"
  expect_registered "$ver_a" 32 x86
  expect_registered "$ver_a" 64 x64
  expect_files_of "$dist_a"
  expect_round 64 "$ver_a" x64 "$(host_once "$bin64")"
  note "pre-made folder others may change: exit 2, \"$said\", nothing written, $ver_a untouched"
  end
}

# An interactive run: every page's default button pressed, every question
# answered No; sets $rc and $asked.
click_through() {
  local out
  out=$($run "$bin64/installed-host.exe" --click-through "$@" 2>&1)
  rc=$(exit_code "$out")
  [ -n "$rc" ] || rc="none: $out"
  asked=$(tr -d '\r' <<<"$out" | sed -n 's/^asked: //p')
}

case_restart_prompt() {
  begin restart-prompt || return
  # Windows without a display: Wine's null driver still makes every window.
  # It is read when the prefix's first process starts, so it goes into the
  # clone's registry file before that.
  printf '\n[Software\\\\Wine\\\\Drivers] 0\n"Graphics"="null"\n' >>"$prefix/user.reg"
  click_through "$(winpath "$setup_a")"
  [ "$rc" = 0 ] || fail "interactive setup $ver_a exited $rc"
  [ -z "$asked" ] || fail "asked without need: $asked"
  expect_registered "$ver_a" 64 x64
  start_holder 32 "$bin32"
  start_holder 64 "$bin64"
  holder_round 32 >/dev/null
  holder_round 64 >/dev/null
  click_through "$(winpath "$setup_b")"
  [ "$rc" = $rebootRequired ] || fail "interactive setup $ver_b over a module in use exited $rc, not 3010"
  grep -q 'Restart now?' <<<"$asked" || fail "the setup did not ask to restart: ${asked:-nothing asked}"
  note "setup $ver_b, module in use: \"$asked\" -> No, exit $rc"
  click_through "$instdir\\Uninstall.exe"
  [ "$rc" = $rebootRequired ] || fail "interactive removal with the module in use exited $rc, not 3010"
  grep -q 'Restart now?' <<<"$asked" || fail "the uninstaller did not ask to restart: ${asked:-nothing asked}"
  note "removal, module in use: \"$asked\" -> No, exit $rc"
  expect_unregistered 64
  stop_holder 32
  stop_holder 64
  end
}

# The setup started with a command line exactly as a script wrote it (no
# /S added), waited for at most a minute: a window that no one clicks
# shows as a time-out. Sets $rc, $said (stderr) and $printed (stdout).
setup_line() {  # setup.exe command-line-tail
  local out
  out=$(timeout 60 $run "$bin64/installed-host.exe" --run-line "\"$(winpath "$1")\" $2" 2>"$work/setup.err")
  rc=$(exit_code "$out")
  [ -n "$rc" ] || rc="none (a window waited, or it never ended): $out"
  said=$(tr -d '\r' <"$work/setup.err")
  printed=$(tr -d '\r' <<<"$out" | grep -v '^exit [0-9]*$')
}
# A clone in which windows can open, with nothing to click them.
null_display() { printf '\n[Software\\\\Wine\\\\Drivers] 0\n"Graphics"="null"\n' >>"$prefix/user.reg"; }
marker_log=
planted() {  # whether anything planted was loaded or run
  marker_log=$prefix/drive_c/planted-marker.log
  [ -s "$marker_log" ]
}

# A folder a user made and owns, our names planted in it: the setup loads
# nothing of it, takes it over and installs its own files; one holding a
# DLL not ours is refused before anything runs.
case_trust() {
  begin trust || return
  local vsync=$prefix/drive_c/users/Public/VSync
  mkdir -p "$vsync/x86" "$vsync/x64"
  cp "$bin32/planted-marker.dll" "$vsync/x86/SyncShellIconOverlay_new.dll"
  cp "$bin64/planted-marker.dll" "$vsync/x64/SyncShellIconOverlay_new.dll"
  cp "$bin32/planted-marker.dll" "$vsync/x86/SyncShellIconOverlay.dll"
  cp "$bin64/planted-marker.dll" "$vsync/x64/SyncShellIconOverlay.dll"
  local owner dacl
  owner=$(owner_of 'C:\users\Public\VSync') dacl=$(dacl_of 'C:\users\Public\VSync')
  note "planted in $owner's folder, DACL $dacl"
  setup "$setup_a" '/LOG=C:\trust.log' '/D=C:\users\Public\VSync'
  [ "$rc" = 0 ] || fail "setup into the user's folder exited $rc: $said"
  # The log names each reason the platform's answer gives: the owner, and
  # the owner's own entry where the DACL has one with full control.
  grep -qF "found C:\users\Public\VSync: its owner is $owner" "$prefix/drive_c/trust.log" ||
    fail "the log does not name the owner $owner: $(grep -F 'found C:' "$prefix/drive_c/trust.log")"
  if grep -qF ";FA;;;$owner)" <<<"$dacl"; then
    grep -qF "$owner may change it" "$prefix/drive_c/trust.log" ||
      fail "the log does not name the entry of $owner: $(grep -F 'found C:' "$prefix/drive_c/trust.log")"
  fi
  ! planted || fail "a planted file was loaded or run: $(cat "$marker_log")"
  instdir='C:\users\Public\VSync' programFiles=$vsync
  expect_registered "$ver_a" 32 x86
  expect_registered "$ver_a" 64 x64
  expect_files_of "$dist_a"
  expect_round 64 "$ver_a" x64 "$(host_once "$bin64")"
  grep -qF ';;;WD)' <<<"$(dacl_of "$instdir")" && fail "Everyone keeps rights to the folder taken over: $(dacl_of "$instdir")"
  note "our names planted: nothing loaded, the folder taken over ($(dacl_of "$instdir")), $ver_a installed and serving"
  uninstall

  # A DLL that the module's loader would find beside it: refused.
  local other=$prefix/drive_c/users/Public/VOther
  mkdir -p "$other/x86"
  cp "$bin32/planted-marker.dll" "$other/x86/version.dll"
  cp "$bin32/planted-marker.dll" "$other/x86/SyncShellIconOverlay_new.dll"
  setup "$setup_a" '/D=C:\users\Public\VOther'
  [ "$rc" = 2 ] || fail "setup into a user's folder holding version.dll exited $rc, not 2"
  grep -qF 'holds C:\users\Public\VOther\x86\version.dll, which is not ours' <<<"$said" || fail "setup did not say why: $said"
  ! planted || fail "a planted file was loaded or run: $(cat "$marker_log")"
  expect_unregistered 32
  expect_unregistered 64
  [ "$(ls -A "$other/x86" | tr '\n' ' ')" = "SyncShellIconOverlay_new.dll version.dll " ] || fail "the refused folder changed: $(ls -A "$other/x86")"
  note "a DLL not ours: exit 2 before anything ran, \"$said\""
  end
}

# An earlier installation whose InstallLocation a user can change: its
# Uninstall.exe is neither run nor its folder adopted.
case_old_uninstaller() {
  begin old-uninstaller || return
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  mkdir -p "$prefix/drive_c/users/Public/VOld"
  cp "$bin32/planted-uninstaller.exe" "$prefix/drive_c/users/Public/VOld/Uninstall.exe"
  $run reg add "$uninstallKey" /v InstallLocation /d 'C:\users\Public\VOld' /f /reg:64 >/dev/null 2>&1
  setup "$setup_b"
  [ "$rc" = 0 ] || fail "setup $ver_b exited $rc: $said"
  ! planted || fail "the planted uninstaller ran: $(cat "$marker_log")"
  grep -qF "InstallLocation    REG_SZ    $instdir" <<<"$(query "$uninstallKey" /reg:64)" ||
    fail "the user's folder was adopted: $(query "$uninstallKey" /reg:64 | grep InstallLocation)"
  [ ! -e "$prefix/drive_c/users/Public/VOld/x86" ] || fail "installed into the user's folder"
  grep -qF 'the earlier installation in C:\users\Public\VOld may be changed by users other than administrators' <<<"$said" ||
    fail "the setup did not say that it left the earlier installation: $said"
  expect_registered "$ver_b" 64 x64
  note "without /D: not adopted, not run, \"$said\""

  $run reg add "$uninstallKey" /v InstallLocation /d 'C:\users\Public\VOld' /f /reg:64 >/dev/null 2>&1
  setup "$setup_b" '/D=C:\VNew'
  [ "$rc" = 0 ] || fail "setup $ver_b /D=C:\\VNew exited $rc: $said"
  ! planted || fail "the planted uninstaller ran: $(cat "$marker_log")"
  instdir='C:\VNew' programFiles=$prefix/drive_c/VNew
  expect_registered "$ver_b" 64 x64
  note "with /D=C:\\VNew: the planted uninstaller not run"
  end
}

# "C:\Program Files\..\Veltaro Here" is C:\Veltaro Here, outside Program
# Files: the folder made gets the protected DACL, and the entry names the
# real folder. Its short name in other letter cases is the same folder.
case_dotdot() {
  begin dotdot || return
  setup_line "$setup_a" '/S /D=C:\Program Files\..\Veltaro Here'
  [ "$rc" = 0 ] || fail "setup exited $rc: $said"
  instdir='C:\Veltaro Here' programFiles="$prefix/drive_c/Veltaro Here"
  grep -qxF "    InstallLocation    REG_SZ    $instdir" <<<"$(query "$uninstallKey" /reg:64)" ||
    fail "the entry does not name the real folder: $(query "$uninstallKey" /reg:64 | grep InstallLocation)"
  grep -qF ';;;WD)' <<<"$(dacl_of "$instdir")" && fail "$instdir inherited, others keep rights: $(dacl_of "$instdir")"
  expect_registered "$ver_a" 64 x64
  expect_round 64 "$ver_a" x64 "$(host_once "$bin64")"
  note "/D=C:\\Program Files\\..\\Veltaro Here: installed as $instdir, $(dacl_of "$instdir")"
  local short
  short=$($run "$bin64/installed-host.exe" --short "$instdir" | tr -d '\r')
  [ -n "$short" ] && [ "$short" != "$instdir" ] || { fail "no short name for $instdir: \"$short\""; short=$instdir; }
  short=${short,,}
  setup_line "$setup_b" "/S /D=$short"
  [ "$rc" = 0 ] || fail "setup $ver_b /D=$short exited $rc: $said"
  grep -qxF "    InstallLocation    REG_SZ    $instdir" <<<"$(query "$uninstallKey" /reg:64)" ||
    fail "not the same folder: $(query "$uninstallKey" /reg:64 | grep InstallLocation)"
  grep -qF 'earlier installation' <<<"$said" && fail "its own folder was taken for another installation: $said"
  expect_registered "$ver_b" 64 x64
  expect_files_of "$dist_b"
  note "/D=$short: $ver_b in place in $instdir"
  # A folder above it that the setup makes is made the same way: one that
  # inherited what C:\ hands down could be renamed and the path swapped.
  setup_line "$setup_b" '/S /D=C:\Vendor Folder\Overlays'
  [ "$rc" = 0 ] || fail "setup $ver_b /D=C:\\Vendor Folder\\Overlays exited $rc: $said"
  grep -qF ';;;WD)' <<<"$(dacl_of 'C:\Vendor Folder')" && fail "C:\\Vendor Folder inherited, others keep rights: $(dacl_of 'C:\Vendor Folder')"
  note "/D=C:\\Vendor Folder\\Overlays: C:\\Vendor Folder made with $(dacl_of 'C:\Vendor Folder')"
  end
}

# A removal while the module is in use queues its files' deletion (and the
# spent Uninstall.exe's) for the next start; a setup run before that start
# must not see its own files deleted by it.
case_reinstall_pending() {
  begin reinstall-pending || return
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  start_holder 32 "$bin32"
  start_holder 64 "$bin64"
  holder_round 32 >/dev/null
  holder_round 64 >/dev/null
  uninstall
  [ "$rc" = $rebootRequired ] || fail "removal with the module in use exited $rc, not 3010"
  stop_holder 32
  stop_holder 64
  setup "$setup_b"
  [ "$rc" = 0 ] || fail "setup $ver_b before the restart exited $rc: $said"
  $run wineboot -r >/dev/null 2>&1
  [ -f "$programFiles/Uninstall.exe" ] || fail "the restart deleted Uninstall.exe"
  expect_files_of "$dist_b"
  expect_registered "$ver_b" 32 x86
  expect_registered "$ver_b" 64 x64
  expect_round 64 "$ver_b" x64 "$(host_once "$bin64")"
  uninstall
  [ "$rc" = 0 ] || fail "its removal after the restart exited $rc"
  expect_unregistered 64
  note "$ver_b set up before the restart: after it, every file there, the entry's uninstaller works"
  end
}

# A deployment script that appends /S to the UninstallString, as many do:
# it must wait for the removal, and the removal must have happened.
case_append_s() {
  begin append-s || return
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  local entry
  entry=$(query "$uninstallKey" /reg:64)
  grep -qF '_?=' <<<"$entry" && fail "a registered string holds _?=: $(grep -F '_?=' <<<"$entry")"
  out=$($run "$bin64/installed-host.exe" --run-registered UninstallString /S 2>&1)
  rc=$(exit_code "$out")
  [ "$rc" = 0 ] || fail "UninstallString /S exited $rc"
  expect_unregistered 32
  expect_unregistered 64
  left=$(cd "$programFiles" 2>/dev/null && find . -mindepth 1 ! -name Uninstall.exe)
  [ -z "$left" ] || fail "left when UninstallString /S returned: $left"
  note "UninstallString + /S: exit $rc once everything was gone"
  end
}

# Switches in any letter case; anything else refused before any window,
# with one line on standard error.
case_switches() {
  begin switches || return
  null_display
  local line expected
  setup_line "$setup_a" '/?'
  [ "$rc" = 0 ] || fail "/? exited $rc"
  for expected in /ALLOWDOWNGRADE /LOG= /D= 1618 1639; do
    grep -qF -- "$expected" <<<"$printed" || fail "/? does not mention $expected: $printed"
  done
  while IFS='|' read -r line expected; do
    setup_line "$setup_a" "$line"
    [ "$rc" = 1639 ] || fail "$line: exit $rc, not 1639"
    [ "$(grep -c . <<<"$said")" = 1 ] && grep -qF "$expected" <<<"$said" || fail "$line: standard error \"$said\""
    note "$line: $rc, \"$said\""
  done <<'TABLE'
/D=C:\Misplaced /S|/D= must be the last switch
"/D=C:\Quoted" /S|unknown switch
/S /QUIET|unknown switch "/QUIET"
/NCRC /S|unknown switch "/NCRC"
/FOO|unknown switch "/FOO"
/S /LOG=|/LOG= names no file
/S /LOG=C:\no\such\folder\x.log|cannot write the log C:\no\such\folder\x.log
/S /D=Relative|/D= needs a full path on a local drive
TABLE
  expect_unregistered 64
  [ ! -e "$prefix/drive_c/Misplaced" ] && [ ! -e "$prefix/drive_c/Misplaced /S" ] || fail "a refused /D= folder was made"
  setup_line "$setup_a" '/s'
  [ "$rc" = 0 ] || fail "/s exited $rc"
  expect_registered "$ver_a" 64 x64
  setup_line "$setup_b" '/allowDowngrade /s /d=C:\Lower Case'
  [ "$rc" = 0 ] || fail "/allowDowngrade /s /d=C:\\Lower Case exited $rc: $said"
  instdir='C:\Lower Case' programFiles="$prefix/drive_c/Lower Case"
  expect_registered "$ver_b" 64 x64
  setup_line "$programFiles/Uninstall.exe" '/s /bogus'
  [ "$rc" = 1639 ] && grep -qF 'unknown switch "/bogus"' <<<"$said" || fail "Uninstall.exe /s /bogus: exit $rc, \"$said\""
  expect_registered "$ver_b" 64 x64
  note "/s, /allowDowngrade /s /d=: installed; Uninstall.exe /s /bogus: 1639, still installed"
  end
}

# The log: where it was asked for, and by default a new file in %TEMP%.
case_log() {
  begin log || return
  local temp logfile
  temp=$(unixpath "$($run cmd /c echo %TEMP% | tr -d '\r')")
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup $ver_a exited $rc: $said"
  logfile=$(ls "$temp"/SyncShellIconOverlay-setup-*.log 2>/dev/null | head -n1)
  [ -n "$logfile" ] && tail -n1 "$logfile" | tr -d '\r' | grep -qx 'exit 0' || fail "no log in %TEMP% ending in its exit code: $(ls "$temp")"
  start_holder 64 "$bin64"
  holder_round 64 >/dev/null
  setup "$setup_b" '/LOG=C:\upgrade.log'
  [ "$rc" = $rebootRequired ] || fail "setup $ver_b over a module in use exited $rc: $said"
  stop_holder 64
  logfile=$prefix/drive_c/upgrade.log
  for expected in "found version $ver_a installed" "install folder $instdir" "unregistered !Veltaro Sync ${ver_a}RW" \
    "wrote x86\\SyncShellIconOverlay.dll" "x64\\SyncShellIconOverlay.dll is in use: wrote SyncShellIconOverlay_new.dll" \
    "registered x64\\SyncShellIconOverlay_new.dll under the final name: regsvr32 exited 0" \
    "queued for the next start: x64\\SyncShellIconOverlay_new.dll -> SyncShellIconOverlay.dll" \
    "registered the uninstall entry for $ver_b" "exit 3010"; do
    grep -qF -- "$expected" <(tr -d '\r' <"$logfile" 2>/dev/null) || fail "the log lacks \"$expected\""
  done
  note "/LOG=C:\\upgrade.log: found, decided, written, registered, queued, exit 3010"
  end
}

# A second setup while one runs (the first one waits on its first page).
case_concurrent() {
  begin concurrent || return
  null_display
  $run "$setup_a" '/LOG=C:\first.log' >/dev/null 2>&1 &
  local first=$!
  for _ in $(seq 100); do grep -q 'native machine' "$prefix/drive_c/first.log" 2>/dev/null && break; sleep 0.2; done
  grep -q 'native machine' "$prefix/drive_c/first.log" 2>/dev/null || fail "the first setup did not start: $(cat "$prefix/drive_c/first.log" 2>&1)"
  setup "$setup_a"
  [ "$rc" = 1618 ] || fail "a second setup exited $rc, not 1618"
  grep -qF 'another setup' <<<"$said" || fail "the second setup did not say why: $said"
  expect_unregistered 64
  note "second setup: exit $rc, \"$said\""
  kill "$first" 2>/dev/null
  end
}

# ARM64 Windows: refused until there is an ARM64 module. Wine runs x86-64
# only, so the refusal itself is seen only where the platform says ARM64.
case_arm64() {
  begin arm64 || return
  local machine
  machine=$($run "$bin64/installed-host.exe" --native-machine | tr -d '\r')
  setup "$setup_a" '/LOG=C:\arm64.log'
  grep -qF "native machine $machine" <(tr -d '\r' <"$prefix/drive_c/arm64.log") ||
    fail "the setup did not log the machine the platform names ($machine): $(grep machine "$prefix/drive_c/arm64.log")"
  if [ "$machine" = 0xAA64 ]; then
    [ "$rc" = 1633 ] || fail "setup on ARM64 exited $rc, not 1633"
    expect_unregistered 64
  else
    [ "$rc" = 0 ] || fail "setup on $machine exited $rc: $said"
    echo "SKIP [$current]: the refusal needs ARM64 Windows; the platform says $machine (installed, as it should be)"
  fi
  end
}

# The MSI package and the setup never both own one machine: a package with
# the MSI's upgrade code, installed by Wine's msiexec, makes the setup
# refuse with 3 and say so; once it is removed the setup installs.
case_msi_installed() {
  begin msi-installed || return
  if ! command -v wixl >/dev/null; then
    echo "SKIP [$current]: wixl (Debian msitools) is not installed"
    end
    return
  fi
  wixl -o "$prefix/drive_c/stand-in.msi" "$here/msi-stand-in.wxs" || fail "wixl could not build the stand-in"
  out=$($run "$bin64/installed-host.exe" --run msiexec /i 'C:\stand-in.msi' /qn 2>&1)
  [ "$(exit_code "$out")" = 0 ] || fail "msiexec /i exited $(exit_code "$out")"
  setup "$setup_a"
  [ "$rc" = 3 ] || fail "setup with the MSI package installed exited $rc, not 3"
  grep -qF 'the MSI package of Veltaro Sync is installed (product {5D0C7A61-3B8E-4C52-9E0B-2F6C1E7A9D40})' <<<"$said" ||
    fail "the setup did not say why: $said"
  expect_unregistered 64
  [ ! -e "$programFiles" ] || fail "files written: $(find "$programFiles" | tr '\n' ' ')"
  note "MSI installed: exit $rc, \"$said\""
  out=$($run "$bin64/installed-host.exe" --run msiexec /x 'C:\stand-in.msi' /qn 2>&1)
  [ "$(exit_code "$out")" = 0 ] || fail "msiexec /x exited $(exit_code "$out")"
  setup "$setup_a"
  [ "$rc" = 0 ] || fail "setup once the MSI package is gone exited $rc: $said"
  expect_registered "$ver_a" 64 x64
  note "MSI removed: the setup installs"
  end
}

run_case() {
  case $1 in
    install) case_install ;;
    upgrade) case_upgrade ;;
    upgrade-idle) case_upgrade_idle ;;
    other-folder) case_other_folder ;;
    remove-in-use) case_remove_in_use "" ;;
    remove-pending) case_remove_in_use pending ;;
    no-rights) case_no_rights ;;
    bad-module) case_bad_module ;;
    missing) case_missing ;;
    signed) case_signed ;;
    quiet-uninstall) case_quiet_uninstall ;;
    downgrade) case_downgrade ;;
    same-version) case_same_version ;;
    locked-doctor) case_locked_doctor ;;
    entry) case_entry ;;
    protected-folder) case_protected_folder ;;
    restart-prompt) case_restart_prompt ;;
    trust) case_trust ;;
    old-uninstaller) case_old_uninstaller ;;
    dotdot) case_dotdot ;;
    reinstall-pending) case_reinstall_pending ;;
    append-s) case_append_s ;;
    switches) case_switches ;;
    log) case_log ;;
    concurrent) case_concurrent ;;
    arm64) case_arm64 ;;
    msi-installed) case_msi_installed ;;
    *) current=$1 fail "unknown case $1" ;;
  esac
}

mkdir -p "$work"
jobs=${E2E_JOBS:-1}
pids=()
for c in "${cases[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  (
    work=$work/$c
    rm -rf "$work" && mkdir -p "$work"
    run_case "$c"
    exit $status
  ) >"$work/$c.log" 2>&1 &
  pids+=($!)
done
for i in "${!cases[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$work/${cases[$i]}.log"
done
[ $status -eq 0 ] && echo "installer end to end: ok" || echo "installer end to end: FAILED"
exit $status
