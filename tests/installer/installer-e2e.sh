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
#   other-folder  B into another folder: A's installation removed first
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
#              installed, exit 0; nothing left in %TEMP%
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
#              others may change is refused (exit 2) before any file is
#              written or the earlier installation is touched
#   restart-prompt  interactive, clicked through as a user would (Wine's
#              null display driver): nothing asked when no restart is
#              needed; B over A in use and the removal in use ask "Restart
#              now?" (answered No) and exit 3010
#   installer-e2e.sh DIST_A DIST_B BIN32 BIN64 BASE_PREFIX WORK_DIR [CASE...]
# The cases run E2E_JOBS at a time (default 1), each in a work folder of its
# own; their lines come in case order. Three at a time save about a minute
# on two cores, but in one of three runs Wine then failed to start a case's
# first setup program, so one at a time stays the default.
# DIST_A, DIST_B: release folders of two versions; BIN32, BIN64: build
# folders holding installed-host.exe. SIGN_CA, when set, is the CA that
# signed B (the signed case needs it).
set -uo pipefail
dist_a=$1 dist_b=$2 bin32=$3 bin64=$4 base=$5 work=$6
shift 6
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(install upgrade upgrade-idle other-folder remove-in-use remove-pending no-rights bad-module missing
  signed quiet-uninstall downgrade same-version locked-doctor entry protected-folder restart-prompt)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/clone-prefix.sh"

version_of() { sed -n 's/^.*SyncShellIconOverlay-\([0-9.]*\)-setup\.exe$/\1/p' <(ls "$1"); }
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
  local bits=$1 i
  for i in "${!clsids[@]}"; do
    ! key_exists "HKLM\\Software\\Classes\\CLSID\\${clsids[$i]}" /reg:$bits ||
      fail "$bits-bit view: class ${clsids[$i]} still registered"
  done
  query "$overlays" /reg:$bits | grep -q '!Veltaro Sync' && fail "$bits-bit view: overlay identifiers left: $(query "$overlays" /reg:$bits | grep Veltaro)"
  ! key_exists "$uninstallKey" /reg:$bits || fail "$bits-bit view: uninstall entry left"
}

# One round of the host of BITS: every handler created and answering, and
# the module of VERSION loaded from the final path.
expect_answers() {
  local bits=$1 version=$2 arch=$3 out=$4 folder
  folder="$instdir\\$arch"
  grep -qxF "round ok" <<<"$out" || fail "$bits-bit host: $out"
  [ "$(grep -c '^handler ' <<<"$out")" -eq ${#clsids[@]} ] || fail "$bits-bit host: not ${#clsids[@]} handlers: $out"
  grep -qxF "module $folder\\SyncShellIconOverlay.dll version $version.0" <<<"$out" ||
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
start_holder() {  # BITS BIN: sets holder_in_BITS, holder_out_BITS, holder_pid_BITS
  local fifo_in fifo_out
  fifo_in=$work/holder-$1.in fifo_out=$work/holder-$1.out
  rm -f "$fifo_in" "$fifo_out" && mkfifo "$fifo_in" "$fifo_out"
  $run "$2/installed-host.exe" --hold <"$fifo_in" >"$fifo_out" 2>&1 &
  eval "holder_pid_$1=$!"
  exec {fd_in}>"$fifo_in" {fd_out}<"$fifo_out"
  eval "holder_in_$1=$fd_in holder_out_$1=$fd_out"
}
holder_round() {  # BITS [ask]: the next round's lines
  local in out line lines=
  eval "in=\$holder_in_$1 out=\$holder_out_$1"
  [ "${2:-}" = ask ] && echo ask >&"$in"
  while IFS= read -r line <&"$out"; do
    lines+="${line%$'\r'}"$'\n'
    [[ $line == round* ]] && break
  done
  printf '%s' "$lines"
}
stop_holder() {
  local in out pid
  eval "in=\$holder_in_$1 out=\$holder_out_$1 pid=\$holder_pid_$1"
  echo quit >&"$in"
  exec {in}>&- {out}<&-
  wait "$pid" || fail "$1-bit holder exited $?"
}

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
  query "$sessionManager" /v PendingFileRenameOperations | grep -qF 'Veltaro Sync' &&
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
  [ ! -e "$programFiles" ] || fail "the first folder is still there: $(find "$programFiles" | tr '\n' ' ')"
  note "$ver_a removed from Program Files, $ver_b registered in $instdir"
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
no_pending() { ! query "$sessionManager" /v PendingFileRenameOperations | grep -qF 'Veltaro Sync'; }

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
    query "$approved" /reg:$bits | grep -q '581FFA0' && fail "$bits-bit view: approved-extension values left"
  done
  left=$(cd "$programFiles" 2>/dev/null && find . -mindepth 1 ! -name Uninstall.exe)
  [ -z "$left" ] || fail "left when the removal returned: $left"
  after=$(ls -A "$temp" "$prefix/drive_c/windows/temp" 2>/dev/null | sort)
  [ "$before" = "$after" ] || fail "%TEMP% changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"
  $run wineboot -r >/dev/null 2>&1
  [ ! -e "$programFiles" ] || fail "left after the restart: $(find "$programFiles" | tr '\n' ' ')"
  note "QuietUninstallString: exit 0 once everything was gone, nothing in %TEMP%, nothing after the restart"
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
  kb=$(sed -n 's/^    EstimatedSize    REG_DWORD    //p' <<<"$entry")
  [ -n "$kb" ] && [ $((kb)) -ge $(($(du -sk "$programFiles" | cut -f1) * 9 / 10)) ] ||
    fail "EstimatedSize $kb KB for a folder of $(du -sk "$programFiles" | cut -f1) KB"
  for bits in 32 64; do
    for clsid in "${clsids[@]}"; do
      query "$approved" /reg:$bits | grep -qF "    $clsid    REG_SZ    Veltaro Sync" ||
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
    query "$approved" /reg:$bits | grep -q '581FFA0' && fail "$bits-bit view: approved-extension values left after removal"
  done
  note "DisplayIcon, HelpLink, EstimatedSize $kb KB; approved in both views; DPI-aware manifest, own icon"
  end
}

# The DACL as Windows code reads it back. Wine keeps no security descriptor
# of its own for a file: it answers with one made from the Unix mode (the
# owner, SYSTEM, and Everyone for the "other" bits), so a probe of a scratch
# folder first tells whether a DACL set is a DACL read back.
dacl_of() { $run "$bin64/installed-host.exe" --dacl "$1" | tr -d '\r'; }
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

  # A folder that others may change, made before the setup runs, over an
  # installation in another folder: refused before either is touched.
  mkdir -p "$prefix/drive_c/SharedOverlays"
  $run "$bin64/installed-host.exe" --set-dacl 'C:\SharedOverlays' 'D:(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)' >/dev/null
  grep -qE ';(FA|0x1301ff);;;WD\)' <<<"$(dacl_of 'C:\SharedOverlays')" ||
    fail "could not give Everyone rights to the pre-made folder: $(dacl_of 'C:\SharedOverlays')"
  setup "$setup_b" '/D=C:\SharedOverlays'
  [ "$rc" = 2 ] || fail "setup into a folder others may change exited $rc, not 2"
  grep -qF 'C:\SharedOverlays exists and users other than administrators may change it' <<<"$said" ||
    fail "setup did not say why: $said"
  [ -z "$(ls -A "$prefix/drive_c/SharedOverlays")" ] || fail "files written: $(ls -A "$prefix/drive_c/SharedOverlays")"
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
  read -r -a tail <<<"_?=$instdir"
  click_through "$instdir\\Uninstall.exe" "${tail[@]}"
  [ "$rc" = $rebootRequired ] || fail "interactive removal with the module in use exited $rc, not 3010"
  grep -q 'Restart now?' <<<"$asked" || fail "the uninstaller did not ask to restart: ${asked:-nothing asked}"
  note "removal, module in use: \"$asked\" -> No, exit $rc"
  expect_unregistered 64
  stop_holder 32
  stop_holder 64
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
