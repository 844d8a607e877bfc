#!/usr/bin/env bash
# SyncOverlayDoctor end to end, the built tool and module in a Wine prefix
# of their own (cloned from the build's, so registering there changes no
# other test's registry). JSON output is checked with Python's json.
#   doctor-e2e.sh CASE BIN_DIR BASE_PREFIX PREFIX_DIR 32|64
# CASE: Slots, Why, Render, Log, BadInput.
set -uo pipefail
case=$1 bin=$2 base=$3 prefix=$4 bits=$5 version=$6
export SSIO_VERSION=$version
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../cmake/wine-run --prefix $prefix"
status=0
fail() { echo "FAIL: $*"; status=1; }

# A booted prefix holds 1.3 GB of system files that Wine only reads: the
# clone shares them by hard links and takes the rest from the copy that
# wine-run keeps of the freshly booted prefix.
source "$here/../support/clone-prefix.sh"
clone_prefix "$base" "$prefix" || { echo "FAIL: cloning $base"; exit 1; }
trap 'WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true' EXIT

out=$(mktemp -d)
doctor() { $run "$bin/SyncOverlayDoctor.exe" "$@" >"$out/stdout" 2>"$out/stderr"; local rc=$?; tr -d '\r' <"$out/stdout" >"$out/out"; return $rc; }
# expect_exit CODE what: the last doctor run's exit code.
expect_exit() { [ "$1" = "$2" ] || fail "$3: exit $2, expected $1; stderr: $(cat "$out/stderr")"; }
# check NAME: runs the Python check NAME on the last output (JSON).
check() { python3 "$here/check-doctor-json.py" "$@" <"$out/out" || fail "check $1"; }

dll=$($run winepath -w "$bin/SyncShellIconOverlay.dll" | tr -d '\r')
overlays='HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\ShellIconOverlayIdentifiers'
ours=("!Veltaro Sync ${version}RW" "!Veltaro Sync ${version}RO" "!Veltaro Sync ${version}Done")
clsids=("{581FFA02-FC33-0003-0402-95003A5CDE89}" "{581FFA03-FC33-0003-0402-95003A5CDE89}" "{581FFA04-FC33-0003-0402-95003A5CDE89}")
# identifier VIEW NAME CLSID [SERVER]
identifier() {
  $run reg add "$overlays\\$2" /ve /d "$3" /f /reg:$1 >/dev/null || fail "reg add $2"
  [ -n "${4:-}" ] && { $run reg add "HKLM\\Software\\Classes\\CLSID\\$3\\InprocServer32" /ve /d "$4" /f /reg:$1 >/dev/null || fail "reg add server of $2"; }
  return 0
}
# Ours registered in the view Explorer reads (the 64-bit one here). For a
# 32-bit build its module stands in for the x64 one there: the doctor checks
# that Explorer's server file exists, and hands its questions only to a
# doctor that is an x64 program.
register_ours() {
  $run regsvr32 /s /n /i:S "$dll" || fail "regsvr32 exited $?"
  [ "$bits" = 32 ] || return 0
  local i
  for i in 0 1 2; do identifier 64 "${ours[$i]}" "${clsids[$i]}" "$dll"; done
}
foreign_clsid() { printf '{0000%04X-1111-2222-3333-444455556666}' "$1"; }

case $case in
Slots)
  # The identifiers only (slots reads the registry), in the view Explorer
  # reads, which is the 64-bit one in this prefix.
  for i in 0 1 2; do identifier 64 "${ours[$i]}" "${clsids[$i]}" "$dll"; done
  identifier 64 "Foreign one" "$(foreign_clsid 1)" "$dll"
  identifier 64 " Spaced" "$(foreign_clsid 2)" 'C:\uninstalled\gone.dll'
  doctor slots --json; expect_exit 0 $? "slots, 5 identifiers"
  check slots-few
  doctor slots; expect_exit 0 $? "slots text"
  grep -q '" Spaced" (1 leading space)' "$out/out" || fail "leading space not shown: $(cat "$out/out")"
  grep -q 'MISSING, still counted' "$out/out" || fail "missing server not said"
  grep -q '^Rule: ' "$out/out" || fail "no rule stated"
  # 14 that sort before ours: 7 with leading blanks, 7 "!A..." names.
  for i in $(seq 1 7); do
    identifier 64 "$(printf '%*s' $((i % 3 + 1)) '')Crowd$i" "$(foreign_clsid $((10 + i)))" "$dll"
    identifier 64 "!Acme$i" "$(foreign_clsid $((20 + i)))" "$dll"
  done
  # The 32-bit view gets ours only: the views differ.
  for i in 0 1 2; do identifier 32 "${ours[$i]}" "${clsids[$i]}" "$dll"; done
  doctor slots --json; expect_exit 1 $? "slots, ours past the cut-off"
  check slots-crowded
  doctor slots; expect_exit 1 $? "slots text, crowded"
  grep -q -- '---- cut-off: only the 11 identifiers above can be shown ----' "$out/out" || fail "no cut-off line"
  [ "$(grep -c '^FINDING: ' "$out/out")" = 1 ] || fail "not one finding for the cut-off: $(grep FINDING "$out/out")"
  grep -q 'FINDING: our overlays Done, RO, RW are numbers 16, 17, 18 in Explorer.s list, past the 11 it can show; ahead of them: .*14 entries ("   Crowd2", .*; remove 7 ahead for ours to fit' "$out/out" \
    || fail "finding does not name the slots: $(grep FINDING "$out/out")"
  grep -q '^  next: Explorer shows only 11 overlays' "$out/out" || fail "no next step: $(cat "$out/out")"
  # Our own older entries (version 2.4.2, server gone) ahead of ours: told
  # apart from the foreign ones, and the fix removes them and nothing else.
  for i in $(seq 1 7); do
    $run reg delete "$overlays\\!Acme$i" /f /reg:64 >/dev/null || fail "reg delete"
  done
  identifier 64 "!Veltaro Sync 2.4.2Done" "${clsids[2]}"
  identifier 64 "!Veltaro Sync 2.4.2RO" "${clsids[1]}"
  identifier 64 "!Veltaro Sync 2.4.2RW" "${clsids[0]}"
  doctor slots --json; expect_exit 1 $? "slots with our 2.4.2 entries"
  check stale-ours
  doctor slots; expect_exit 1 $? "slots text, stale"
  grep -q '\[ours, left from version 2.4.2\]' "$out/out" || fail "stale entries not marked ours: $(cat "$out/out")"
  grep -q 'slots --fix-ours' "$out/out" || fail "the fix is not named"
  doctor slots --fix-ours --json; expect_exit 0 $? "slots --fix-ours"
  check stale-fixed
  doctor slots --json; expect_exit 0 $? "slots after the fix"
  python3 - "$out/out" <<'PY' || fail "the fix removed more than ours"
import json, sys
doc = json.load(open(sys.argv[1]))
v64 = next(v for v in doc["views"] if v["view"] == "64-bit")
names = [i["name"] for i in v64["identifiers"]]
assert not [n for n in names if "2.4.2" in n], names
assert sum(1 for n in names if n.strip().startswith("Crowd")) == 7 and "Foreign one" in names, names
PY
  ;;
Why)
  register_ours
  $run "$bin/make-sample-tree.exe" 'C:\Sample' >/dev/null || fail "sample tree"
  doctor why --json --tree 'C:\Sample'; expect_exit 1 $? "why over the sample tree"
  check why-tree
  doctor why --tree 'C:\Sample'; expect_exit 1 $? "why over the sample tree, text"
  grep -q '^Summary: ' "$out/out" || fail "no summary: $(tail -5 "$out/out")"
  if grep -E 'S_FALSE|S_OK|noStream|typeMismatch|0x80' "$out/out"; then fail "developer words in the text output"; fi
  # A healthy sync folder of 2,002 items: states, no findings, exit 0.
  mkdir -p "$prefix/drive_c/Sample/Team/bulk"
  (cd "$prefix/drive_c/Sample/Team/bulk" && seq -f 'file%04g.txt' 1 1990 | xargs touch)
  doctor why --json --tree 'C:/Sample/Team'; expect_exit 0 $? "why over a healthy tree"
  check healthy-tree
  rm -rf "$prefix/drive_c/Sample/Team/bulk"
  # A list as PowerShell's ">" writes it: UTF-16 with a byte-order mark;
  # forward slashes and a relative path taken as Explorer gives them.
  python3 - "$prefix/drive_c/list.txt" <<'PY'
import sys
lines = ["C:/Sample/Team/plan.txt", r"C:\Sample\Team\docs\report.txt", r"Team\Drafts"]
open(sys.argv[1], "wb").write(("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-16-le"))
PY
  (cd "$prefix/drive_c/Sample" && doctor why --json --from 'C:\list.txt'); expect_exit 0 $? "why --from a UTF-16 list"
  check from-list
  doctor why 'C:\Sample\Team\plan.txt'; expect_exit 0 $? "why of a claimed file"
  grep -q '^  shows Done' "$out/out" || fail "plan.txt: $(cat "$out/out")"
  grep -q 'shell: not asked: under Wine' "$out/out" || fail "the shell column does not say why it is absent"
  # 14 identifiers sorting before ours in the 64-bit view, the one Explorer
  # reads: the Done handler still claims plan.txt, but Explorer has no slot
  # left for it, and the doctor of either bitness says so.
  for i in $(seq 1 7); do
    identifier 64 "  Crowd$i" "$(foreign_clsid $((10 + i)))" "$dll"
    identifier 64 "!Acme$i" "$(foreign_clsid $((20 + i)))" "$dll"
  done
  doctor why --json 'C:\Sample\Team\plan.txt'; expect_exit 1 $? "why with ours past the cut-off"
  check why-past-cut-off
  check explorer-view-full
  for i in $(seq 1 7); do
    $run reg delete "$overlays\\  Crowd$i" /f /reg:64 >/dev/null || fail "reg delete"
    $run reg delete "$overlays\\!Acme$i" /f /reg:64 >/dev/null || fail "reg delete"
  done
  # Another product's handler that claims every item and sorts first: Explorer
  # shows its overlay on plan.txt instead of ours (both priority 0), and the
  # doctor names it. A 32-bit doctor asks foreign handlers only where its COM
  # is Explorer's, so the case runs in the 64-bit build (the x86 doctor hands
  # why to an x64 one in a release).
  stub=$($run winepath -w "$bin/doctor-stub-module.dll" | tr -d '\r')
  hung=$($run winepath -w "$bin/doctor-hung-module.dll" | tr -d '\r')
  if [ "$bits" = 64 ]; then
    # Apartment-threaded, as shell extensions are registered.
    identifier 64 "!Aaa Other" "$(foreign_clsid 90)" "$stub"
    $run reg add "HKLM\\Software\\Classes\\CLSID\\$(foreign_clsid 90)\\InprocServer32" /v ThreadingModel /d Apartment /f /reg:64 >/dev/null
    doctor why --json 'C:\Sample\Team\plan.txt'; expect_exit 1 $? "why with another product's handler first"
    check other-wins
    doctor why 'C:\Sample\Team\plan.txt'
    grep -q 'another product.s overlay "!Aaa Other" also claims this item and comes first' "$out/out" || fail "other not named: $(cat "$out/out")"
    # render draws from the same judgement: none of ours where it shows.
    doctor render 'C:\Sample\Team' --out 'C:\other.png' --json; expect_exit 1 $? "render with another product's handler first"
    check render-other-wins
    $run reg delete "$overlays\\!Aaa Other" /f /reg:64 >/dev/null || fail "reg delete"
    # One that hangs: named, and the doctor goes on within its time limit.
    identifier 64 "!Aab Hangs" "$(foreign_clsid 91)" "$hung"
    $run reg add "HKLM\\Software\\Classes\\CLSID\\$(foreign_clsid 91)\\InprocServer32" /v ThreadingModel /d Apartment /f /reg:64 >/dev/null
    start=$(date +%s)
    doctor why --json 'C:\Sample\Team\plan.txt' 'C:\Sample\Team\Drafts'; rc=$?
    [ $(( $(date +%s) - start )) -lt 60 ] || fail "a hung foreign handler held the doctor"
    expect_exit 1 $rc "why with a hung foreign handler"
    check other-hangs
    $run reg delete "$overlays\\!Aab Hangs" /f /reg:64 >/dev/null || fail "reg delete"
  fi
  # Not our module under the read-write class: it claims everything.
  $run reg add "HKLM\\Software\\Classes\\CLSID\\${clsids[0]}\\InprocServer32" /ve /d "$stub" /f /reg:$bits >/dev/null || fail "reg add stub"
  doctor why --json 'C:\Sample\loose.txt'; expect_exit 1 $? "why with a different module registered"
  check why-different
  ;;
Render)
  register_ours
  $run "$bin/make-sample-tree.exe" 'C:\Sample' >/dev/null || fail "sample tree"
  png=$prefix/drive_c
  doctor render 'C:\Sample\Team' --out 'C:\on.png' --json; expect_exit 0 $? "render"
  check render-on >"$out/rects" || fail "render-on"
  rects=$(cat "$out/rects")
  $run "$bin/png-probe.exe" 'C:\on.png' $rects | tr -d '\r' >"$out/on" || fail "on.png does not decode: $(cat "$out/on")"
  $run "$bin/make-sample-tree.exe" --overlays off >/dev/null
  doctor render 'C:\Sample\Team' --out 'C:\off.png' --json; expect_exit 1 $? "render, overlays off"
  check render-off
  $run "$bin/png-probe.exe" 'C:\off.png' $rects | tr -d '\r' >"$out/off" || fail "off.png does not decode"
  python3 - "$out/on" "$out/off" <<'PY' || fail "pictures"
import sys
on, off = (open(p).read().split("\n") for p in sys.argv[1:3])
assert on[0] == "560 316 png", on[0]
assert off[0] == "560 332 png", off[0]  # one legend line more
# Rect 1: the claimed item's overlay corner; rect 2: the same icon's top half.
assert on[1] != off[1], ("the overlay corner is the same with and without the overlay", on[1])
assert on[2] == off[2], ("the icon's top half changed", on[2], off[2])
assert int(on[1].split()[1]) > 0, "nothing drawn in the corner"
PY
  # RW past the cut-off in Explorer's view (nine names sort before ours):
  # not drawn, and said.
  $run "$bin/make-sample-tree.exe" --overlays on >/dev/null
  for i in $(seq 1 9); do identifier 64 "  Crowd$i" "$(foreign_clsid $((10 + i)))" "$dll"; done
  doctor render 'C:\Sample\Team' --out 'C:\cut.png' --json; expect_exit 1 $? "render, Done past the cut-off"
  check render-past-cut-off
  # Hidden items only when asked for.
  attrib=$($run attrib +h 'C:\Sample\Team\plan.txt' 2>&1) || true
  doctor render 'C:\Sample\Team' --out 'C:\hidden.png' --json
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert 'plan.txt' not in [x['name'] for x in d['drawn']], d['drawn']" "$out/out" \
    || fail "a hidden item was drawn"
  doctor render 'C:\Sample\Team' --out 'C:\hidden2.png' --hidden --json
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert 'plan.txt' in [x['name'] for x in d['drawn']], d['drawn']" "$out/out" \
    || fail "--hidden did not draw the hidden item"
  ;;
Log)
  register_ours
  $run "$bin/make-sample-tree.exe" 'C:\Sample' >/dev/null || fail "sample tree"
  # Another process's lines, then the doctor's own, which the tail leaves out.
  $run "$bin/installed-host.exe" >/dev/null 2>&1
  doctor why 'C:\Sample\Team\plan.txt'  # the handlers write their lines
  settings='HKCU\Software\Veltaro\Sync'
  # The switch as stored, and whether the log is on: absent, a DWORD 0, a
  # DWORD 1, a string "0" (not a DWORD, so on).
  while read -r type data expected; do
    if [ "$type" = none ]; then
      $run reg delete "$settings" /v ShellExtLog /f >/dev/null 2>&1
    else
      $run reg add "$settings" /v ShellExtLog /t "$type" /d "$data" /f >/dev/null || fail "reg add ShellExtLog"
    fi
    doctor log --json --tail 3; expect_exit 0 $? "log, ShellExtLog $type $data"
    check log "$type" "$data" "$expected"
  done <<'TABLE'
none - on
REG_DWORD 0 off
REG_DWORD 1 on
REG_SZ 0 on
TABLE
  doctor log; expect_exit 0 $? "log text"
  grep -q 'writes and flushes a line to disk. Measured under Wine' "$out/out" || fail "the cost is not said: $(cat "$out/out")"
  doctor log --tail 50 --json; check log-tail-others
  logfile=$($run winepath -u "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["path"])' "$out/out")" | tr -d '\r')
  [ -f "$logfile" ] || fail "no log file at $logfile"
  # A log held open by another process that lets no one else write it.
  logwin=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["path"])' "$out/out")
  fifo=$out/lock-in; mkfifo "$fifo"
  $run "$bin/installed-host.exe" --lock "$logwin" <"$fifo" >"$out/lock" 2>&1 &
  locker=$!
  exec 3>"$fifo"
  for _ in $(seq 1 100); do grep -q locked "$out/lock" 2>/dev/null && break; sleep 0.1; done
  doctor log --json; expect_exit 0 $? "log, held open"
  check log-state locked
  doctor why 'C:\Sample\Team\plan.txt'
  if grep -q "this run's own questions appear in it" "$out/out"; then fail "why says a locked log takes its lines"; fi
  exec 3>&-; wait $locker
  # A folder in the log file's place, and a log in another encoding.
  mv "$logfile" "$logfile.saved"
  mkdir "$logfile"
  doctor log --json; expect_exit 0 $? "log, a folder in its place"
  check log-state folder
  rmdir "$logfile"
  printf 'plain UTF-8 text\r\nanother line\r\n' >"$logfile"
  doctor log --json --tail 5; expect_exit 0 $? "log, another encoding"
  check log-state encoding
  # A link planted in the log's place, to a file the doctor must not show
  # (as an administrator it could read it): neither log --tail nor the
  # bundle reads through it.
  rm -f "$logfile"
  printf 'T\0O\0P\0-\0S\0E\0C\0R\0E\0T\0\r\0\n\0' >"$prefix/drive_c/secret.txt"
  ln -s "$prefix/drive_c/secret.txt" "$logfile"
  doctor log --tail 5; expect_exit 0 $? "log through a planted link"
  if grep -q 'TOP-SECRET' "$out/out"; then fail "log --tail read through a planted link"; fi
  grep -q 'a link (or a file with more than one name): not read' "$out/out" || fail "the link is not said: $(cat "$out/out")"
  doctor bundle --out 'C:\linked.zip'; expect_exit 0 $? "bundle with a planted log link"
  unzip -tq "$prefix/drive_c/linked.zip" >/dev/null 2>&1 || fail "unzip -t refuses the bundle"
  python3 - "$prefix/drive_c/linked.zip" <<'PY' || fail "the bundle shipped the link's target"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in z.namelist():
        data = z.read(name)
        assert b"TOP-SECRET" not in data and "TOP-SECRET".encode("utf-16-le") not in data, name
PY
  rm -f "$logfile"; mv "$logfile.saved" "$logfile"
  ;;
Bitness)
  # A release folder: the x86 doctor hands why to the x64 one beside it,
  # which asks the x64 module Explorer loads; with that module gone, both
  # doctors say the server file is missing.
  x64bin="$bin/../../mingw64/bin"
  if [ "$bits" != 32 ] || [ ! -f "$x64bin/SyncOverlayDoctor.exe" ]; then
    echo "skipped: the case runs the 32-bit doctor with a 64-bit build beside it (none built here)"
    rm -rf "$out"; exit 0
  fi
  $run regsvr32 /s /n /i:S "$dll" || fail "regsvr32 exited $?"
  rel=$prefix/drive_c/rel
  mkdir -p "$rel/x86" "$rel/x64"
  cp "$bin/SyncOverlayDoctor.exe" "$rel/x86/"
  cp "$x64bin/SyncOverlayDoctor.exe" "$x64bin/SyncShellIconOverlay.dll" "$x64bin"/*.ico "$rel/x64/"
  for i in 0 1 2; do identifier 64 "${ours[$i]}" "${clsids[$i]}" 'C:\rel\x64\SyncShellIconOverlay.dll'; done
  $run "$bin/make-sample-tree.exe" 'C:\Sample' >/dev/null || fail "sample tree"
  $run 'C:\rel\x86\SyncOverlayDoctor.exe' why --json 'C:\Sample\Team\plan.txt' >"$out/stdout" 2>"$out/stderr"; rc=$?
  tr -d '\r' <"$out/stdout" >"$out/out"; expect_exit 0 $rc "the x86 doctor through the x64 one"
  check answered-by-x64
  mv "$rel/x64/SyncShellIconOverlay.dll" "$rel/x64/moved.dll"
  $run 'C:\rel\x86\SyncOverlayDoctor.exe' why --json 'C:\Sample\Team\plan.txt' >"$out/stdout" 2>"$out/stderr"; rc=$?
  tr -d '\r' <"$out/stdout" >"$out/out"; expect_exit 1 $rc "the x86 doctor with the x64 module gone"
  check x64-module-gone
  $run 'C:\rel\x86\SyncOverlayDoctor.exe' why --own-bitness --json 'C:\Sample\Team\plan.txt' >"$out/stdout" 2>"$out/stderr"; rc=$?
  tr -d '\r' <"$out/stdout" >"$out/out"; expect_exit 1 $rc "the x86 doctor on its own with the x64 module gone"
  check x64-module-gone
  ;;
Loaded)
  # A host that loaded a module from another folder, which the registration
  # then left: the doctor names the process and says it needs a restart.
  register_ours
  $run "$bin/make-sample-tree.exe" 'C:\Sample' >/dev/null || fail "sample tree"
  mkdir -p "$prefix/drive_c/old" "$prefix/drive_c/host"
  cp "$bin/SyncShellIconOverlay.dll" "$bin"/*.ico "$prefix/drive_c/old/"
  cp "$bin/installed-host.exe" "$prefix/drive_c/host/explorer.exe"
  for i in 0 1 2; do identifier $bits "${ours[$i]}" "${clsids[$i]}" 'C:\old\SyncShellIconOverlay.dll'; done
  fifo=$out/host-in; mkfifo "$fifo"
  $run 'C:\host\explorer.exe' --hold <"$fifo" >"$out/host" 2>&1 &
  host=$!
  exec 3>"$fifo"
  for _ in $(seq 1 100); do grep -q '^round' "$out/host" 2>/dev/null && break; sleep 0.2; done
  grep -q 'module C:\\old\\SyncShellIconOverlay.dll' "$out/host" || fail "the host did not load the old module: $(cat "$out/host")"
  doctor why --json 'C:\Sample\Team\plan.txt'; expect_exit 0 $? "why while a host holds the registered module"
  check loaded-host
  for i in 0 1 2; do identifier $bits "${ours[$i]}" "${clsids[$i]}" "$dll"; done
  [ "$bits" = 32 ] && for i in 0 1 2; do identifier 64 "${ours[$i]}" "${clsids[$i]}" "$dll"; done
  doctor why --json 'C:\Sample\Team\plan.txt'; expect_exit 1 $? "why after the registration moved on"
  check restart-needed
  echo quit >&3; exec 3>&-
  wait $host
  doctor why --json 'C:\Sample\Team\plan.txt'; expect_exit 0 $? "why once the host has gone"
  ;;
Bundle)
  # One file for support: what it says it holds, and no file's content (the
  # sample tree's files all hold "sample" and a line end).
  register_ours
  $run "$bin/make-sample-tree.exe" 'C:\Sample' >/dev/null || fail "sample tree"
  $run "$bin/installed-host.exe" >/dev/null 2>&1  # another process's lines in the log
  doctor why 'C:\Sample\Team\plan.txt' >/dev/null  # and the doctor's own
  doctor bundle --json --out 'C:\support.zip' 'C:\Sample\Team\plan.txt' 'C:\Sample\Shared by bob'
  expect_exit 0 $? "bundle into a zip"
  check bundle
  # The zip is written by hand: an independent reader must accept it.
  unzip -tq "$prefix/drive_c/support.zip" >"$out/unzip" 2>&1 || fail "unzip -t refuses the bundle: $(cat "$out/unzip")"
  doctor bundle --out 'C:\support.zip' 'C:\Sample\Team\plan.txt'; expect_exit 2 $? "bundle over an existing zip"
  grep -q 'give another name, or --force' "$out/stderr" || fail "overwriting is not refused: $(cat "$out/stderr")"
  doctor bundle --force --out 'C:\support.zip' 'C:\Sample\Team\plan.txt' 'C:\Sample\Shared by bob'
  expect_exit 0 $? "bundle --force over an existing zip"
  mkdir -p "$prefix/drive_c/taken"
  doctor bundle --out 'C:\taken' 'C:\Sample\Team\plan.txt'; expect_exit 2 $? "bundle into an existing folder"
  doctor bundle --out 'C:\support-folder' 'C:\Sample\Team\plan.txt'; expect_exit 0 $? "bundle into a new folder"
  python3 - "$prefix/drive_c/support.zip" "$prefix/drive_c/support-folder" "$version" <<'PY' || fail "bundle contents"
import json, os, sys, zipfile
archive, folder, version = sys.argv[1:4]
with zipfile.ZipFile(archive) as z:
    assert z.testzip() is None
    members = {n: z.read(n) for n in z.namelist()}
expected = ["README.txt", "versions.txt", "registry.txt", "records.txt", "slots.txt", "slots.json", "why.txt",
            "why.json", "log.txt", "log.json"]
assert sorted(members) == sorted(expected), sorted(members)
for name in ("slots.json", "why.json", "log.json"):
    doc = json.loads(members[name])
    assert doc["tool"] == "SyncOverlayDoctor" and doc["version"] == version, (name, doc)
why = json.loads(members["why.json"])
assert [i["path"] for i in why["items"]] == ["C:\\Sample\\Team\\plan.txt", "C:\\Sample\\Shared by bob"]
assert why["items"][0]["shown"] == "Done" and why["exitCode"] == 1, why["exitCode"]
assert b"!Veltaro Sync " + version.encode() + b"Done" in members["registry.txt"], members["registry.txt"][:400]
assert b"doctor " + version.encode() in members["versions.txt"]
log = json.loads(members["log.json"])
assert log["tail"] and not any("(SyncOverlayDoctor.exe:" in l for l in log["tail"]), log["tail"]
assert why["answeredBy"] in ("x86", "x64"), why
assert b"written " in members["versions.txt"] and b"UTC" in members["versions.txt"]
assert b"browsed" in members["README.txt"]
assert b"sync folder C:\\Sample\\Team" in members["records.txt"] and b" 64 " in members["records.txt"], members["records.txt"][:300]
assert b"Approved" in members["registry.txt"]
for name, data in members.items():
    assert b"sample\r\n" not in data, "a file's content in " + name
assert sorted(os.listdir(folder)) == sorted(expected), os.listdir(folder)
PY
  ;;
FixOurs)
  # 2.4.2 installed and working (its module's version resource says so),
  # and a 2.3.0 left behind with class keys of its own: the 2.4.3 doctor
  # takes 2.4.2's entries as ours, and the fix removes only 2.3.0's,
  # identifiers and class keys, keeping the only working registration.
  mkdir -p "$prefix/drive_c/v242"
  cp "$bin"/*.ico "$prefix/drive_c/v242/"
  python3 - "$bin/SyncShellIconOverlay.dll" "$prefix/drive_c/v242/SyncShellIconOverlay.dll" "$version" <<'PY'
import struct, sys
source, target, version = sys.argv[1:4]
data = bytearray(open(source, "rb").read())
major, minor, patch = (int(p) for p in version.split("."))
at = data.find(struct.pack("<I", 0xFEEF04BD))
assert at > 0, "no VS_FIXEDFILEINFO"
# dwFileVersionMS, dwFileVersionLS, dwProductVersionMS, dwProductVersionLS
for offset in (8, 16):
    ls = struct.unpack_from("<I", data, at + offset + 4)[0]
    struct.pack_into("<I", data, at + offset + 4, ((patch - 1) << 16) | (ls & 0xFFFF))
old, new = version.encode("utf-16-le"), ("%d.%d.%d" % (major, minor, patch - 1)).encode("utf-16-le")
data = data.replace(old, new)
open(target, "wb").write(data)
PY
  v242='C:\v242\SyncShellIconOverlay.dll'
  for i in 0 1 2; do
    identifier 64 "!Veltaro Sync 2.4.2${ours[$i]##*"$version"}" "${clsids[$i]}" "$v242"
    $run reg add "HKLM\Software\Classes\CLSID\${clsids[$i]}\InprocServer32" /v ThreadingModel /d Apartment /f /reg:64 >/dev/null
  done
  old230=("{581FFA02-FC33-0003-0300-95003A5CDE89}" "{581FFA03-FC33-0003-0300-95003A5CDE89}" "{581FFA04-FC33-0003-0300-95003A5CDE89}")
  for i in 0 1 2; do identifier 64 "!Veltaro Sync 2.3.0${ours[$i]##*"$version"}" "${old230[$i]}" 'C:\v230\gone.dll'; done
  doctor slots --json; expect_exit 0 $? "slots with 2.4.2 installed"
  check installed-242
  doctor slots --fix-ours --json; expect_exit 0 $? "slots --fix-ours with 2.4.2 installed"
  check fixed-242
  for i in 0 1 2; do
    $run reg query "$overlays\!Veltaro Sync 2.4.2${ours[$i]##*"$version"}" /reg:64 >/dev/null 2>&1 || fail "the fix removed 2.4.2's ${ours[$i]##*"$version"}"
    $run reg query "HKLM\Software\Classes\CLSID\${clsids[$i]}\InprocServer32" /reg:64 >/dev/null 2>&1 || fail "the fix removed our class ${clsids[$i]}"
    ! $run reg query "HKLM\Software\Classes\CLSID\${old230[$i]}" /reg:64 >/dev/null 2>&1 || fail "2.3.0's class ${old230[$i]} stayed"
  done
  # The working registration still answers: the sample's plan.txt shows Done.
  $run "$bin/make-sample-tree.exe" 'C:\Sample' >/dev/null || fail "sample tree"
  if [ "$bits" = 64 ]; then
    doctor why --json 'C:\Sample\Team\plan.txt'; expect_exit 0 $? "why with 2.4.2 installed"
    check why-242
  fi
  ;;
BadInput)
  register_ours
  doctor; expect_exit 2 $? "no command"
  doctor frobnicate; expect_exit 2 $? "unknown command"
  grep -q 'unknown command frobnicate' "$out/stderr" || fail "unknown command not said"
  doctor why --json 'C:\no\such\item'; expect_exit 2 $? "missing path"
  check missing-path
  grep -q 'no such item' "$out/stderr" || fail "missing path not said: $(cat "$out/stderr")"
  # Control characters in what users' files supply are shown, not obeyed:
  # an ESC sequence in a path, CR LF in a record's owner.
  doctor why $'C:\\no\x1b[2Jsuch'; expect_exit 2 $? "a path with ESC"
  if grep -q $'\x1b' "$out/stdout" "$out/stderr"; then fail "an ESC reached the console raw"; fi
  grep -q 'no\\x1B\[2Jsuch' "$out/stderr" || fail "the ESC is not shown escaped: $(cat "$out/stderr")"
  mkdir -p "$prefix/drive_c/Forged/.sync"
  : >"$prefix/drive_c/Forged/.sync/ID"
  owner=$'bob\r\nFINDING: nothing needs doing'
  printf 'd4:modei1e5:owner%d:%s4:typei2ee' "${#owner}" "$owner" >"$prefix/drive_c/Forged/.sync/ID:_TYPE"
  doctor why 'C:\Forged'; expect_exit 1 $? "a record whose owner holds CR LF"
  if grep -q '^FINDING: nothing needs doing' "$out/stdout"; then fail "the owner forged a line: $(cat "$out/out")"; fi
  grep -q 'bob\\x0D\\x0AFINDING: nothing needs doing' "$out/out" || fail "the owner is not shown escaped: $(cat "$out/out")"
  # A list planted as a link to a file the doctor must not echo.
  printf 'C:\\TOP-SECRET-LINE\r\n' >"$prefix/drive_c/secret-list.txt"
  ln -sf "$prefix/drive_c/secret-list.txt" "$prefix/drive_c/list-link.txt"
  doctor why --from 'C:\list-link.txt'; expect_exit 2 $? "why --from a planted link"
  if grep -q 'TOP-SECRET' "$out/stdout" "$out/stderr"; then fail "why --from read through a planted link"; fi
  # Lists as Explorer's "Copy as path" writes them: quoted, maybe indented.
  printf '  "C:\\no\\such one"\r\n\r\n' >"$prefix/drive_c/quoted.txt"
  doctor why --json --from 'C:\quoted.txt'; expect_exit 2 $? "why --from a quoted list"
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert [i['path'] for i in d['items']] == ['C:\\\\no\\\\such one'], d['items']" "$out/out" \
    || fail "a quoted line is not taken as its path: $(cat "$out/out")"
  printf '\r\n  \r\n' >"$prefix/drive_c/empty.txt"
  doctor why --from 'C:\empty.txt'; expect_exit 2 $? "why --from an empty list"
  grep -q 'holds no path' "$out/stderr" || fail "an empty list is not said: $(cat "$out/stderr")"
  # --out through a folder link: nothing is made in the link's target.
  mkdir -p "$prefix/drive_c/victim-dir"
  ln -sfn "$prefix/drive_c/victim-dir" "$prefix/drive_c/linkdir"
  doctor render 'C:\windows' --out 'C:\linkdir\evil.png' --max 1; expect_exit 2 $? "render --out through a folder link"
  doctor bundle --out 'C:\linkdir\evil.zip'; expect_exit 2 $? "bundle --out through a folder link"
  doctor bundle --out 'C:\linkdir\newdir'; expect_exit 2 $? "bundle --out a new folder through a folder link"
  [ -z "$(ls -A "$prefix/drive_c/victim-dir")" ] || fail "made through the folder link: $(ls -A "$prefix/drive_c/victim-dir")"
  doctor render 'C:\windows' --out 'C:\no-such-folder\x.png' --max 1; expect_exit 2 $? "render --out into a missing folder"
  grep -q 'its folder does not exist' "$out/stderr" || fail "a missing folder is not said plainly: $(cat "$out/stderr")"
  # 40,000 characters: more than a command line holds, so from a list.
  python3 -c "print('C:\\\\' + 'a' * 39997)" >"$prefix/drive_c/long.txt"
  doctor why --json --from 'C:\long.txt'; expect_exit 2 $? "40,000-character path"
  check long-path
  doctor render 'C:\no\such\folder' --out 'C:\x.png'; expect_exit 2 $? "render of a missing folder"
  doctor render 'C:\windows'; expect_exit 2 $? "render without --out"
  doctor render 'C:\windows' --out 'C:\x.png' --max 0; expect_exit 2 $? "render --max 0"
  doctor slots --json --bogus; expect_exit 2 $? "unknown option"
  check bad-usage
  # Options and operands belong to their commands.
  doctor log extra-operand --max 3; expect_exit 2 $? "log with an operand and render's option"
  grep -q 'unknown option --max for log' "$out/stderr" || fail "log --max: $(cat "$out/stderr")"
  doctor slots extra; expect_exit 2 $? "slots with an operand"
  grep -q 'slots takes no operand' "$out/stderr" || fail "slots extra: $(cat "$out/stderr")"
  doctor --json; expect_exit 2 $? "--json alone"
  check json-alone
  # render --out never writes through a link planted at the output path.
  printf 'victim bytes' >"$prefix/drive_c/victim.txt"
  ln -sf "$prefix/drive_c/victim.txt" "$prefix/drive_c/link.png"
  ln -sf "$prefix/drive_c/absent-target.png" "$prefix/drive_c/dangling.png"
  doctor render 'C:\windows' --out 'C:\link.png' --max 1; expect_exit 2 $? "render --out onto a link"
  grep -q 'is a link' "$out/stderr" || fail "link not said: $(cat "$out/stderr")"
  [ "$(cat "$prefix/drive_c/victim.txt")" = "victim bytes" ] || fail "render wrote through the link"
  doctor render 'C:\windows' --out 'C:\dangling.png' --max 1; expect_exit 2 $? "render --out onto a dangling link"
  [ ! -e "$prefix/drive_c/absent-target.png" ] || fail "render created the dangling link's target"
  # A folder of 100,000 items: drawn up to the bound, and says so. Under
  # Wine every name the shell looks for and does not find in such a folder
  # costs a scan of it, so the test draws 25, not the default 100.
  $run "$bin/make-sample-tree.exe" --overlays on >/dev/null
  mkdir -p "$prefix/drive_c/Many"
  (cd "$prefix/drive_c/Many" && seq -f 'item%06g.txt' 1 100000 | xargs touch)
  doctor render 'C:\Many' --out 'C:\many.png' --max 25 --json; expect_exit 0 $? "render of 100,000 items"
  check render-many
  # Over 40 items the picture is a grid: 100 items and the folder in 8 columns.
  mkdir -p "$prefix/drive_c/Hundred"
  (cd "$prefix/drive_c/Hundred" && seq -f 'file%03g.txt' 1 100 | xargs touch)
  doctor render 'C:\Hundred' --out 'C:\grid.png' --json; expect_exit 0 $? "render of 100 items"
  python3 - "$out/out" <<'PY' || fail "grid layout"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["layout"] == "grid" and d["columns"] == 8 and d["drawnCount"] == 100, d["layout"]
rows = (101 + 7) // 8
assert d["height"] == d["headerHeight"] + rows * d["tileHeight"] + 8 + d["legendHeight"], d["height"]
PY
  $run "$bin/png-probe.exe" 'C:\grid.png' | tr -d '\r' | grep -q '^560 [0-9]* png$' || fail "grid.png does not decode"
  # A tree above the bound is refused with the bound and the flag named.
  doctor why --tree 'C:\Many'; expect_exit 2 $? "why over 100,001 items"
  grep -q 'more than 100000 items (the default bound is 100000).*--max-items N' "$out/stderr" || fail "no bound said: $(cat "$out/stderr")"
  doctor why --tree 'C:\Many' --max-items 10; expect_exit 2 $? "why over a tree above --max-items"
  grep -q 'more than 10 items' "$out/stderr" || fail "--max-items not used: $(cat "$out/stderr")"
  # Unreadable keys: the switch's (the module reads it as off, as the
  # doctor says) and the identifiers' (Explorer cannot read it either).
  $run "$bin/make-sample-tree.exe" 'C:\Sample' >/dev/null || fail "sample tree"
  $run "$bin/deny-key-read.exe" HKCU 'Software\Veltaro\Sync' 64 >"$out/deny"; denied=$?
  if [ $denied -eq 3 ]; then
    echo "skipped the unreadable keys: $(tr -d '\r' <"$out/deny")"
  else
    [ $denied -eq 0 ] || fail "deny-key-read exited $denied"
    doctor why --json 'C:\Sample\Team\plan.txt'; expect_exit 1 $? "why with an unreadable switch"
    check unreadable-switch
    $run "$bin/deny-key-read.exe" HKLM "${overlays#HKLM\\}" 64 || fail "deny-key-read HKLM"
    doctor slots --json; expect_exit 1 $? "slots with an unreadable identifiers key"
    check unreadable-slots
  fi
  ;;
*)
  echo "unknown case $case"; exit 2 ;;
esac

rm -rf "$out"
[ $status -eq 0 ] && echo "doctor $case end to end: ok"
exit $status
