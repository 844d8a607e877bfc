; Setup program for the shell icon overlays of Veltaro Sync.
;   makensis -DVERSION=2.4.3 -DPAYLOAD=<dist folder> -DOUTFILE=<setup.exe> [-DSIGNER=<script>] SyncShellIconOverlay.nsi
; Installs <Program Files>\Veltaro Sync\x86 (and x64 where Windows is 64-bit)
; and registers each module as the sync client does, with the regsvr32 of its
; own bitness so that each lands in its own registry view. A file that a
; running process holds is not overwritten: the new one is written beside it
; as <name>_new.<ext> (the module's is registered, it registers the final
; name) and moved into place at the next start. A file already identical to
; the one shipped stays as it is.
;   setup.exe [/S] [/ALLOWDOWNGRADE] [/LOG=file] [/D=folder]   (/? lists them)
;     exit code 0 done, 3010 done once Windows restarts, 2 failed (the reason
;     on standard error), 3 the MSI package is installed, 1618 another setup
;     is running, 1633 ARM64 Windows, 1638 a newer version is installed
;     (/ALLOWDOWNGRADE installs this one all the same), 1639 bad command line
;   "<folder>\Uninstall.exe" [/S] [/LOG=file]
;     waits until the removal is done: 0, 3010, 2 or 1639 likewise
; The same script built with -DREMOVER=1 is that Uninstall.exe: a program of
; its own, not an NSIS uninstaller, which would hand the work to a copy of
; itself in %TEMP% and return at once unless "_?=<folder>" comes last.
; SIGNER, when given, signs the uninstaller before it is embedded and the
; setup program once it is written (tools/sign-pe.sh).

Unicode true
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WordFunc.nsh

!ifndef VERSION | PAYLOAD | OUTFILE
  !error "define VERSION, PAYLOAD and OUTFILE"
!endif

!define PRODUCT "Veltaro Sync"
!define MODULE "SyncShellIconOverlay.dll"
!define MODULE_NEW "SyncShellIconOverlay_new.dll"
!define DOCTOR "SyncOverlayDoctor"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltaro Sync Shell Icon Overlays"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved"
; The class identifiers, the overlay identifier names and the Approved
; lines, from the handler table (tools/handler-table.sh).
!include "${HANDLER_ICONS}/HandlerFacts.nsh"
!define HELP_LINK "https://veltaro.com/sync/help"
!define ERROR_SUCCESS_REBOOT_REQUIRED 3010
; Windows Installer's ERROR_PRODUCT_VERSION: deployment tools already read
; it as "a newer version is installed", not as a failure to retry.
!define ERROR_PRODUCT_VERSION 1638
; Administrators and SYSTEM full control, Users read and execute, nothing
; inherited from a parent that others may change.
!define PROTECTED_DACL "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
; Rights that let a trustee change a folder or what is in it: write data or
; add a file, append or add a folder, write extended attributes, delete a
; child, write attributes, delete, write the DACL, take ownership, generic
; all, generic write.
!define CHANGE_RIGHTS 0x500D0156
; Exit codes a deployment tool already knows from Windows Installer: another
; installation is running, the processor is not supported, the command line
; is wrong. 3 is ours: the product's MSI package owns this machine.
!define ERROR_INSTALL_ALREADY_RUNNING 1618
!define ERROR_INSTALL_PLATFORM_UNSUPPORTED 1633
!define ERROR_INVALID_COMMAND_LINE 1639
!define EXIT_MSI_INSTALLED 3
!define MSI_UPGRADE_CODE "{17B5ECCF-200D-4AD9-B294-C6A79787CBF3}"
!define SETUP_MUTEX "Global\VeltaroSyncShellIconOverlaySetup"
!searchparse /noerrors "${VERSION}" "" VERSION_MAJOR "." VERSION_MINOR "."
; The fourth field is the build number (tools/make-installer.sh).
!ifndef BUILD
  !define BUILD 0
!endif
!ifndef SETUP_NAME
  !define SETUP_NAME "SyncShellIconOverlay-${VERSION}-setup.exe"
!endif
!ifndef COPYRIGHT
  !define COPYRIGHT "Copyright (C) Veltaro"
!endif
!ifdef REMOVER
  !define LOG_NAME "SyncShellIconOverlay-removal"
!else
  !define LOG_NAME "SyncShellIconOverlay-setup"
!endif
!ifndef REMOVER
  ; The removal program, built from this same script and signed like it.
  !tempfile REMOVER_EXE
  !ifdef SETUP_ICON
    !define REMOVER_ICON '"-DSETUP_ICON=${SETUP_ICON}"'
  !else
    !define REMOVER_ICON ""
  !endif
  !ifdef SIGNER
    !define REMOVER_SIGNER '"-DSIGNER=${SIGNER}"'
  !else
    !define REMOVER_SIGNER ""
  !endif
  !makensis '-V2 -NOCD -DREMOVER=1 "-DVERSION=${VERSION}" "-DBUILD=${BUILD}" "-DCOPYRIGHT=${COPYRIGHT}" "-DPAYLOAD=${PAYLOAD}" "-DOUTFILE=${REMOVER_EXE}" "-DHANDLER_ICONS=${HANDLER_ICONS}" ${REMOVER_ICON} ${REMOVER_SIGNER} "${__FILEDIR__}/${__FILE__}"' = 0
!endif

!ifdef SIGNER
  !finalize 'bash "${SIGNER}" "%1"' = 0
!endif

Name "${PRODUCT} shell icon overlays ${VERSION}"
OutFile "${OUTFILE}"
!ifndef REMOVER
  InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif
RequestExecutionLevel admin
ManifestDPIAware true
!ifdef SETUP_ICON
  Icon "${SETUP_ICON}"
  UninstallIcon "${SETUP_ICON}"
!endif
BrandingText "${PRODUCT} ${VERSION}"
; No file dates in the setup program: two builds of one commit are identical.
SetDateSave off
SetCompressor /SOLID lzma
; A file that cannot be written stops the setup with a failure instead of
; being skipped: a mixed installation is never reported as done.
AllowSkipFiles off
ShowInstDetails hide
ShowUninstDetails hide

!addincludedir "${__FILEDIR__}"
!include SetupLog.nsh
!include CommandLine.nsh
!include Trust.nsh
!include PendingRenames.nsh
!include Unregister.nsh

VIProductVersion "${VERSION}.${BUILD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "Veltaro"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}.${BUILD}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
!ifdef REMOVER
  VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} shell icon overlays uninstaller"
  VIAddVersionKey /LANG=1033 "InternalName" "Uninstall"
  VIAddVersionKey /LANG=1033 "OriginalFilename" "Uninstall.exe"
!else
  VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} shell icon overlays setup"
  VIAddVersionKey /LANG=1033 "InternalName" "SyncShellIconOverlay-setup"
  VIAddVersionKey /LANG=1033 "OriginalFilename" "${SETUP_NAME}"
!endif

!ifndef REMOVER
  Page directory
!endif
Page instfiles

!ifndef REMOVER
  Var Failed
  Var FailedArch
  Var FirstInstall
!endif

; Says why the setup stops: on standard error for a silent run from a
; script, in a message box otherwise, then ends with exit code CODE.
!macro FailWith CODE TEXT
  ${Log} `${TEXT}`
  !insertmacro StdErr `setup: ${TEXT}`
  MessageBox MB_ICONSTOP `${TEXT}` /SD IDOK
  ${Log} "exit ${CODE}"
  SetErrorLevel ${CODE}
  Quit
!macroend
; The same before any window: a command line that cannot be carried out.
!macro Refuse CODE TEXT
  ${Log} `${TEXT}`
  !insertmacro StdErr `setup: ${TEXT}`
  ${Log} "exit ${CODE}"
  SetErrorLevel ${CODE}
  Quit
!macroend
!macro Fail TEXT
  !insertmacro FailWith 2 "${TEXT}"
!macroend

; regsvr32 of one bitness: the 32-bit one lives in SysWOW64 on a 64-bit
; system, the 64-bit one in System32, which a 32-bit setup only sees with
; file system redirection off. Sets $0 to regsvr32's exit code.
!macro Regsvr32Start BITS ARGS FILE
  ; Started in the system folder: not in ours, which may have to go, nor in
  ; %TEMP%, where the user's own programs may plant a DLL.
  StrCpy $8 $OUTDIR
  SetOutPath "$SYSDIR"
  ClearErrors
  !if ${BITS} == 64
    ${DisableX64FSRedirection}
    ExecWait '"$WINDIR\System32\regsvr32.exe" /s ${ARGS} "${FILE}"' $0
    ${EnableX64FSRedirection}
  !else
    ${If} ${RunningX64}
      ExecWait '"$WINDIR\SysWOW64\regsvr32.exe" /s ${ARGS} "${FILE}"' $0
    ${Else}
      ExecWait '"$SYSDIR\regsvr32.exe" /s ${ARGS} "${FILE}"' $0
    ${EndIf}
  !endif
  SetOutPath $8
!macroend
; The same, tried once more when regsvr32 did not start at all: a passing
; failure to start a process must not fail a deployment. $0 = -1 when it
; never started.
!macro Regsvr32Once BITS ARGS FILE
  !insertmacro Regsvr32Start ${BITS} "${ARGS}" "${FILE}"
  ${If} ${Errors}
    Sleep 500
    !insertmacro Regsvr32Start ${BITS} "${ARGS}" "${FILE}"
    ${If} ${Errors}
      StrCpy $0 -1
    ${EndIf}
  ${EndIf}
!macroend

; Makes a folder and proves it writable before anything is changed.
!macro CheckWritable DIR
  ClearErrors
  CreateDirectory "${DIR}"
  FileOpen $1 "${DIR}\~setup-write-test.tmp" w
  ${If} ${Errors}
    !insertmacro Fail "cannot write to ${DIR}: run the setup as an administrator, or choose another folder"
  ${EndIf}
  FileClose $1
  Delete "${DIR}\~setup-write-test.tmp"
!macroend

!ifndef REMOVER
; $R0 = 1 when the canonical folder $R0 lies in Program Files (either),
; compared as canonical folders too.
Function InProgramFiles
  StrCpy $R5 $R0
  ${ForEach} $R6 1 2 + 1
    ${If} $R6 = 1
      StrCpy $R0 "$PROGRAMFILES"
    ${Else}
      StrCpy $R0 "$PROGRAMFILES64"
    ${EndIf}
    Call CanonicalFolder
    StrCpy $R7 "$R0\"
    StrLen $R3 $R7
    StrCpy $R3 $R5 $R3
    ${If} $R3 == $R7
      StrCpy $R0 1
      Return
    ${EndIf}
  ${Next}
  StrCpy $R0 0
FunctionEnd

; Makes a folder, which does not exist yet, with its DACL from the start:
; outside Program Files owner Administrators and the protected DACL, with
; no moment in which it holds what its parent hands down; inside Program
; Files what Program Files hands down (one that also lets app containers
; read the module). A folder that appears meanwhile was not made here, and
; is refused. $R0 = the folder.
Var OwnFolder
Var OwnInProgramFiles
Function MakeOwnFolder
  StrCpy $OwnFolder $R0
  Call InProgramFiles
  StrCpy $OwnInProgramFiles $R0
  StrCpy $R2 0
  StrCpy $R1 0
  ${If} $OwnInProgramFiles <> 1
    System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${OWNED_PROTECTED_SD}", i 1, *p .R1, p 0) i .R3'
    ${If} $R3 = 0
      !insertmacro Fail "cannot protect $OwnFolder: run the setup as an administrator, or choose another folder"
    ${EndIf}
    ; SECURITY_ATTRIBUTES of this 32-bit program.
    System::Call '*(i 12, p R1, i 0) p .R2'
  ${EndIf}
  System::Call 'kernel32::CreateDirectoryW(w "$OwnFolder", p R2) i .R3 ?e'
  Pop $R4
  ${If} $R2 P<> 0
    System::Free $R2
    System::Call 'kernel32::LocalFree(p R1)'
  ${EndIf}
  ${If} $R3 = 0
    ${If} $R4 = 183
      !insertmacro Fail "$OwnFolder appeared while the setup ran, made by someone else: run the setup again, or choose another folder"
    ${EndIf}
    !insertmacro Fail "cannot make $OwnFolder (error $R4): run the setup as an administrator, or choose another folder"
  ${EndIf}
  ${If} $OwnInProgramFiles = 1
    ${Log} "made $OwnFolder inside Program Files: it inherits Program Files' DACL"
  ${Else}
    ${Log} "made $OwnFolder, owned by Administrators, with a protected DACL of its own"
  ${EndIf}
FunctionEnd

; Makes the install folder, which does not exist yet, and every folder
; above it that does not exist either, each as MakeOwnFolder does: a folder
; made here in between, with what C:\ hands down, could be renamed by any
; user and the path swapped. Judged on the folders as they are made, not
; on the text asked for: "C:\Program Files\..\X" is C:\X. Sets $INSTDIR
; to the folder made.
Var MissingFolders
Function MakeInstallFolder
  ${GetParent} $INSTDIR $R8
  StrLen $R1 $R8
  IntOp $R1 $R1 + 1
  StrCpy $R9 $INSTDIR "" $R1
  ; "C:" alone names the current folder of drive C, not its root.
  StrLen $R1 $R8
  ${IfThen} $R1 = 2 ${|} StrCpy $R8 "$R8\" ${|}
  StrCpy $MissingFolders 0
  StrCpy $R0 $R8
  ${DoUntil} ${FileExists} "$R0\*.*"
    Push $R0
    IntOp $MissingFolders $MissingFolders + 1
    ${GetParent} $R0 $R0
    StrLen $R1 $R0
    ${IfThen} $R1 <= 2 ${|} ${Break} ${|}
  ${Loop}
  ${DoWhile} $MissingFolders > 0
    Pop $R0
    IntOp $MissingFolders $MissingFolders - 1
    Call MakeOwnFolder
  ${Loop}
  StrCpy $R0 $R8
  Call CanonicalFolder
  StrCpy $R1 $R0 1 -1
  ${If} $R1 == "\"
    StrCpy $R0 "$R0$R9"
  ${Else}
    StrCpy $R0 "$R0\$R9"
  ${EndIf}
  Call MakeOwnFolder
  StrCpy $R0 $OwnFolder
  Call CanonicalFolder
  StrCpy $INSTDIR $R0
FunctionEnd

; $R2 = 1 when the files $R0 and $R1 hold the same bytes.
Function FilesIdentical
  StrCpy $R2 0
  ClearErrors
  FileOpen $R3 $R0 r
  IfErrors done
  FileOpen $R4 $R1 r
  IfErrors close3
  FileSeek $R3 0 END $R5
  FileSeek $R4 0 END $R6
  StrCmp $R5 $R6 0 close4
  FileSeek $R3 0 SET
  FileSeek $R4 0 SET
  System::Alloc 65536
  Pop $R7
  System::Alloc 65536
  Pop $R8
  ${Do}
    ; Counts that a failed call leaves unwritten differ: never "identical".
    StrCpy $R5 -1
    StrCpy $R6 -2
    System::Call 'kernel32::ReadFile(p R3, p R7, i 65536, *i .R5, p 0) i .R9'
    ${IfThen} $R9 = 0 ${|} ${Break} ${|}
    System::Call 'kernel32::ReadFile(p R4, p R8, i 65536, *i .R6, p 0) i .R9'
    ${IfThen} $R9 = 0 ${|} ${Break} ${|}
    ${IfThen} $R5 <> $R6 ${|} ${Break} ${|}
    ${If} $R5 = 0
      StrCpy $R2 1
      ${Break}
    ${EndIf}
    System::Call 'msvcrt::memcmp(p R7, p R8, i R5) i .R9 ?c'
    ${IfThen} $R9 <> 0 ${|} ${Break} ${|}
  ${Loop}
  System::Free $R7
  System::Free $R8
  close4:
  FileClose $R4
  close3:
  FileClose $R3
  done:
FunctionEnd

!endif

; One shipped file BASE.EXT in the folder ARCH: left alone when the installed
; one is identical; replaced now when nothing holds it; else written as
; BASE_new.EXT, which moves over it at the next start (scheduled here unless
; SCHEDULE is 0). $3 = the file that now holds the new bytes, "" when the
; installed one already did.
!macro PlaceFile ARCH BASE EXT SCHEDULE
  StrCpy $R0 "$INSTDIR\${ARCH}\${BASE}${EXT}"
  StrCpy $R1 "$INSTDIR\${ARCH}\${BASE}_new${EXT}"
  SetOutPath "$INSTDIR\${ARCH}"
  Delete $R1
  File "/oname=${BASE}_new${EXT}" "${PAYLOAD}/${ARCH}/${BASE}${EXT}"
  Call FilesIdentical
  ${If} $R2 == 1
    Delete $R1
    StrCpy $3 ""
    ${Log} "${ARCH}\${BASE}${EXT} is already the one shipped: left as it is"
  ${Else}
    ClearErrors
    Delete $R0
    ${If} ${FileExists} $R0
      ${Log} "${ARCH}\${BASE}${EXT} is in use: wrote ${BASE}_new${EXT}, which takes its place at the next start"
      StrCpy $3 $R1
      !if ${SCHEDULE} == 1
        Rename /REBOOTOK $R1 $R0
        ${Log} "queued for the next start: ${ARCH}\${BASE}_new${EXT} -> ${BASE}${EXT}"
      !endif
    ${Else}
      Rename $R1 $R0
      StrCpy $3 $R0
      ${Log} "wrote ${ARCH}\${BASE}${EXT}"
    ${EndIf}
  ${EndIf}
!macroend

; Puts one architecture's files in place and registers its module; sets
; $Failed to 1 when the registration fails.
!macro InstallArch ARCH BITS
  !include "${HANDLER_ICONS}/HandlerIconFiles.nsh"
  !if /FileExists "${PAYLOAD}/${ARCH}/${DOCTOR}.exe"
    !insertmacro PlaceFile ${ARCH} ${DOCTOR} .exe 1
  !endif
  !insertmacro PlaceFile ${ARCH} SyncShellIconOverlay .dll 0
  ${If} $3 == "$INSTDIR\${ARCH}\${MODULE_NEW}"
    ; It registers the final name; the move waits for the next start.
    !insertmacro Regsvr32Once ${BITS} "/n /i:S" "$INSTDIR\${ARCH}\${MODULE_NEW}"
    ${Log} "registered ${ARCH}\${MODULE_NEW} under the final name: regsvr32 exited $0"
    ${If} $0 == 0
      ; Rename finds the target present and, with /REBOOTOK, leaves the move
      ; to MoveFileEx(MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING).
      Rename /REBOOTOK "$INSTDIR\${ARCH}\${MODULE_NEW}" "$INSTDIR\${ARCH}\${MODULE}"
      ${Log} "queued for the next start: ${ARCH}\${MODULE_NEW} -> ${MODULE}"
    ${EndIf}
  ${Else}
    !insertmacro Regsvr32Once ${BITS} "/n /i:S" "$INSTDIR\${ARCH}\${MODULE}"
    ${Log} "registered ${ARCH}\${MODULE}: regsvr32 exited $0"
  ${EndIf}
  ${If} $0 != 0
    StrCpy $Failed 1
    StrCpy $FailedArch ${ARCH}
  ${EndIf}
!macroend

; Every file of one architecture; a file still loaded somewhere goes at the
; next start, and so does a replacement that was waiting for it.
!macro RemoveFiles ARCH
  Delete /REBOOTOK "$INSTDIR\${ARCH}\${MODULE_NEW}"
  Delete /REBOOTOK "$INSTDIR\${ARCH}\${MODULE}"
  Delete /REBOOTOK "$INSTDIR\${ARCH}\${DOCTOR}_new.exe"
  Delete /REBOOTOK "$INSTDIR\${ARCH}\${DOCTOR}.exe"
  Delete /REBOOTOK "$INSTDIR\${ARCH}\*_new.ico"
  !include "${HANDLER_ICONS}/HandlerIconDeletes.nsh"
  RMDir /REBOOTOK "$INSTDIR\${ARCH}"
!macroend

Function .onInit
  Call ParseCommandLine
  ${IfThen} $Silent = 1 ${|} SetSilent silent ${|}
  StrCpy $0 $LogPath
  Call OpenLog
  System::Call 'kernel32::GetCommandLineW() w .r0'
  ${Log} "${PRODUCT} shell icon overlays ${VERSION}: $0"
  ${If} $LogPath != ""
  ${AndIf} $LogFile == ""
  ${AndIf} $CommandError == ""
    StrCpy $CommandError "cannot write the log $LogPath"
  ${EndIf}
  ${If} $CommandError != ""
    !insertmacro Refuse ${ERROR_INVALID_COMMAND_LINE} "$CommandError (/? lists the switches)"
  ${EndIf}
  ${If} $WantHelp = 1
    !insertmacro PrintHelp
    ${Log} "exit 0"
    SetErrorLevel 0
    Quit
  ${EndIf}
!ifdef REMOVER
  ; This program removes the folder it is in, whatever /D= says.
  StrCpy $R0 $EXEDIR
  Call CanonicalFolder
  StrCpy $INSTDIR $R0
  ${If} $FolderArg != ""
    StrCpy $R0 $FolderArg
    Call CanonicalFolder
    ${If} $R0 != $INSTDIR
      !insertmacro Refuse ${ERROR_INVALID_COMMAND_LINE} "_?= names $FolderArg, not the folder of this program ($INSTDIR)"
    ${EndIf}
  ${EndIf}
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ${IfNot} ${Silent}
    MessageBox MB_OKCANCEL|MB_ICONQUESTION "Remove the ${PRODUCT} shell icon overlays from $INSTDIR?" IDOK confirmed
    ${Log} "exit 1602"
    SetErrorLevel 1602
    Quit
    confirmed:
  ${EndIf}
!else
  ; One setup at a time: a second one would race the first one's files and
  ; registration.
  System::Call 'kernel32::CreateMutexW(p 0, i 1, w "${SETUP_MUTEX}") p .r1 ?e'
  Pop $2
  ${If} $1 P= 0
  ${OrIf} $2 = 183
    !insertmacro Refuse ${ERROR_INSTALL_ALREADY_RUNNING} "another setup of ${PRODUCT} is running: nothing changed"
  ${EndIf}
  ; RunningX64 is also true on ARM64 Windows, whose Explorer cannot load
  ; the x64 module. IsWow64Process2 names the machine even to an emulated
  ; process; before Windows 10 1709 GetNativeSystemInfo does.
  StrCpy $3 ""
  System::Call 'kernel32::IsWow64Process2(p -1, *i .r1, *i .r2) i .r0 ?e'
  Pop $4
  ${If} $0 != "error"
  ${AndIf} $0 <> 0
    IntOp $3 $2 & 0xFFFF
  ${Else}
    System::Alloc 64
    Pop $4
    System::Call 'kernel32::GetNativeSystemInfo(p r4)'
    System::Call '*$4(&i2 .r5)'
    System::Free $4
    ; PROCESSOR_ARCHITECTURE_ARM64 = 12 -> IMAGE_FILE_MACHINE_ARM64
    ${IfThen} $5 = 12 ${|} StrCpy $3 0xAA64 ${|}
  ${EndIf}
  IntFmt $5 "0x%04X" $3
  ${Log} "native machine $5"
  ${If} $3 = 0xAA64
    !insertmacro Refuse ${ERROR_INSTALL_PLATFORM_UNSUPPORTED} "this is ARM64 Windows, whose Explorer loads only ARM64 modules, and this release has none: nothing changed"
  ${EndIf}
  ; The MSI package and this setup never both own one machine. Windows
  ; Installer itself answers which products carry the package's upgrade
  ; code (per machine and per user), from msi.dll of the system folder.
  System::Call 'kernel32::LoadLibraryExW(w "$SYSDIR\msi.dll", p 0, i 0) p .r1'
  ${If} $1 P<> 0
    System::Call 'msi::MsiEnumRelatedProductsW(w "${MSI_UPGRADE_CODE}", i 0, i 0, w .r2) i .r0'
    ${If} $0 = 0
      !insertmacro Refuse ${EXIT_MSI_INSTALLED} "the MSI package of ${PRODUCT} is installed (product $2): remove it first (msiexec /x $2), or deploy the MSI"
    ${EndIf}
    ${Log} "no MSI package of ours (MsiEnumRelatedProducts: $0)"
  ${Else}
    ${Log} "msi.dll not found: no MSI package can be installed"
  ${EndIf}
  ${If} $FolderArg != ""
    StrCpy $INSTDIR $FolderArg
  ${EndIf}
  ${If} ${RunningX64}
    SetRegView 64
    ; Default folder on 64-bit Windows: the native Program Files, where the
    ; x64 module belongs.
    ${If} $INSTDIR == "$PROGRAMFILES\${PRODUCT}"
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${EndIf}
  ${EndIf}
  ; An earlier installation keeps its folder, when it is one only
  ; administrators may change; any other is not adopted (the setup then
  ; takes its registration away and says so).
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $FolderArg == ""
    StrCpy $R0 $0
    Call CanonicalFolder
    StrCpy $R8 $R0
    Call FolderTrusted
    ${If} $R0 = 1
      StrCpy $INSTDIR $R8
      ${Log} "found the earlier installation in $R8: trusted, kept as the folder"
    ${Else}
      ${Log} "found the earlier installation in $R8: not adopted, $R1"
    ${EndIf}
  ${EndIf}
!endif
FunctionEnd

Function .onInstSuccess
  ${IfNot} ${Silent}
    IfRebootFlag 0 done
    !ifdef REMOVER
      MessageBox MB_YESNO|MB_ICONQUESTION "Files still in use are removed when Windows restarts.$\r$\n$\r$\nRestart now?" IDNO done
    !else
      MessageBox MB_YESNO|MB_ICONQUESTION "A file in use is replaced when Windows restarts; until then the previous version stays active.$\r$\n$\r$\nRestart now?" IDNO done
    !endif
    Reboot
  done:
  ${EndIf}
FunctionEnd

!ifndef REMOVER
Var TakeOverTop
Var TakeOverX86
Var TakeOverX64

; An existing folder of ours, x86\ or x64\ (DEPTH 1) or the install folder
; (DEPTH 0): kept when trusted; marked in TAKE for taking over when it holds
; only our own names; else refused before anything is changed.
!macro JudgeFolder DIR DEPTH TAKE
  StrCpy ${TAKE} 0
  ${If} ${FileExists} "${DIR}\*.*"
    StrCpy $R0 "${DIR}"
    Call IsLinkedFolder
    ${If} $R0 = 1
      !insertmacro Fail "${DIR} is a link to another folder: remove it, or choose another folder"
    ${EndIf}
    StrCpy $R0 "${DIR}"
    Call FolderTrusted
    ${If} $R0 = 1
      ${Log} "found ${DIR}: only administrators may change it"
    ${Else}
      ${Log} "found ${DIR}: $R1"
      StrCpy $R0 "${DIR}"
      Push ${DEPTH}
      Call FolderHoldsOnlyOurs
      ${If} $R0 != ""
        !insertmacro Fail "${DIR} exists, users other than administrators may change it, and it holds $R0, which is not ours: remove it, or choose another folder"
      ${EndIf}
      StrCpy ${TAKE} 1
    ${EndIf}
  ${EndIf}
!macroend

; Owner Administrators and the protected DACL for a folder JudgeFolder
; marked, then only files this run writes are registered or run: what
; others could have put there goes, but for a file in use, which the _new
; rule replaces at the next start.
!macro TakeOver DIR TAKE
  ${If} ${TAKE} = 1
    StrCpy $R0 "${DIR}"
    Call TakeOverFolder
    ${If} $R0 <> 1
      !insertmacro Fail "${DIR} exists and users other than administrators may change it; it could not be taken over: remove it, or choose another folder"
    ${EndIf}
    ClearErrors
    FindFirst $R3 $R5 "${DIR}\*.*"
    ${DoUntil} ${Errors}
      ${IfNot} ${FileExists} "${DIR}\$R5\*.*"
        Delete "${DIR}\$R5"
      ${EndIf}
      FindNext $R3 $R5
    ${Loop}
    FindClose $R3
    ${Log} "took ${DIR} over (owner Administrators, protected DACL) and emptied it"
  ${EndIf}
!macroend

Section "Install"
  ; The system folder as our current one: nothing we start finds a DLL
  ; planted in %TEMP%.
  SetOutPath "$SYSDIR"
  StrCpy $Failed 0
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}

  ; An older setup over a newer installation would roll the machine back.
  ReadRegStr $5 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $5 != ""
    ${VersionCompare} "$5" "${VERSION}" $6
    ${Log} "found version $5 installed"
    ${If} $6 == 1
    ${AndIf} $AllowDowngrade = 0
      !insertmacro FailWith ${ERROR_PRODUCT_VERSION} "version $5 is installed, newer than ${VERSION}: nothing changed (/ALLOWDOWNGRADE installs ${VERSION} all the same)"
    ${EndIf}
  ${EndIf}

  ; Every check first: a setup that cannot finish changes nothing. The
  ; folders come first of all, before any file is written or an earlier
  ; uninstaller runs; every decision is taken on the folder as it exists
  ; (no "..", the real case, long names, link targets).
  StrCpy $R0 $INSTDIR
  Call CanonicalFolder
  StrCpy $INSTDIR $R0
  StrCpy $R1 $INSTDIR 2 1
  StrCpy $R2 $INSTDIR 1
  ${If} $R1 != ":\"
  ${OrIf} $R2 == "\"
    !insertmacro Fail "$INSTDIR is not a folder on a local drive: choose one such as C:\Program Files\${PRODUCT}"
  ${EndIf}
  ${Log} "install folder $INSTDIR"
  ${If} ${FileExists} "$INSTDIR\*.*"
    !insertmacro JudgeFolder "$INSTDIR" 0 $TakeOverTop
  ${Else}
    StrCpy $TakeOverTop 0
    Call MakeInstallFolder
  ${EndIf}
  !insertmacro JudgeFolder "$INSTDIR\x86" 1 $TakeOverX86
  !insertmacro JudgeFolder "$INSTDIR\x64" 1 $TakeOverX64
  !insertmacro CheckWritable "$INSTDIR"
  !insertmacro CheckWritable "$INSTDIR\x86"
  ${If} ${RunningX64}
    !insertmacro CheckWritable "$INSTDIR\x64"
  ${EndIf}
  ${IfThen} ${FileExists} "$INSTDIR\Uninstall.exe" ${|} StrCpy $FirstInstall 0 ${|}
  ${IfNotThen} ${FileExists} "$INSTDIR\Uninstall.exe" ${|} StrCpy $FirstInstall 1 ${|}
  ReadRegStr $5 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${IfThen} $5 != "" ${|} StrCpy $FirstInstall 0 ${|}
  ; Every folder passed: only now does any of them change.
  !insertmacro TakeOver "$INSTDIR" $TakeOverTop
  !insertmacro TakeOver "$INSTDIR\x86" $TakeOverX86
  !insertmacro TakeOver "$INSTDIR\x64" $TakeOverX64

  ; An earlier installation in another folder goes first: its overlay names
  ; would stay behind, and its uninstaller would later take away the class
  ; keys that now name this folder. Its uninstaller runs only from a folder
  ; that only administrators may change.
  ${If} $5 != ""
    StrCpy $R0 $5
    Call CanonicalFolder
    StrCpy $5 $R0
  ${EndIf}
  ${If} $5 != ""
  ${AndIf} $5 != $INSTDIR
    StrCpy $R0 $5
    Call FolderTrusted
    ${If} ${FileExists} "$5\Uninstall.exe"
    ${AndIf} $R0 = 1
      ${Log} "removing the earlier installation in $5 with its uninstaller"
      ExecWait '"$5\Uninstall.exe" /S _?=$5' $0
      ${Log} "its uninstaller exited $0"
      ${If} $0 = ${ERROR_SUCCESS_REBOOT_REQUIRED}
        SetRebootFlag true
      ${EndIf}
      Delete "$5\Uninstall.exe"
      RMDir "$5"
    ${ElseIf} ${FileExists} "$5\*.*"
      ${Log} "the earlier installation in $5 was not run: $R1"
      !insertmacro StdErr "setup: the earlier installation in $5 may be changed by users other than administrators ($R1): nothing was run from it, its registration was removed, its files stay"
    ${EndIf}
  ${EndIf}

  ; Only files that this run writes are registered: the old registration
  ; goes from the registry, a replacement found waiting goes, and so does
  ; any operation queued for the next start on our folder.
  !insertmacro UnregisterAllViews
  ClearErrors
  ${If} ${FileExists} "$INSTDIR\x86\*_new.*"
  ${OrIf} ${FileExists} "$INSTDIR\x64\*_new.*"
    ${Log} "found replacements waiting from an earlier run: removed"
  ${EndIf}
  Delete "$INSTDIR\x86\*_new.*"
  Delete "$INSTDIR\x64\*_new.*"
  StrCpy $R0 $INSTDIR
  Call DropPendingOperations

  !insertmacro InstallArch x86 32
  ${If} ${RunningX64}
  ${AndIf} $Failed == 0
    !insertmacro InstallArch x64 64
  ${EndIf}
  ${If} $Failed == 1
    ; Half a registration is worse than none: take ours away again. A first
    ; installation also takes its files, which no uninstaller would find.
    StrCpy $3 $0
    !insertmacro UnregisterAllViews
    ${If} $FirstInstall = 1
      ; Not from inside: a process's current folder cannot be removed.
      SetOutPath "$SYSDIR"
      ; A regsvr32 that failed may take a moment to let go of the folder
      ; (Wine's starts one of the other bitness for a module it cannot
      ; load): retry before leaving anything to the next start.
      ${ForEach} $R1 1 20 + 1
        Delete "$INSTDIR\x86\*.*"
        Delete "$INSTDIR\x64\*.*"
        RMDir "$INSTDIR\x86"
        RMDir "$INSTDIR\x64"
        ${IfNot} ${FileExists} "$INSTDIR\x86\*.*"
        ${AndIfNot} ${FileExists} "$INSTDIR\x64\*.*"
          ${Break}
        ${EndIf}
        Sleep 250
      ${Next}
      !insertmacro RemoveFiles x86
      !insertmacro RemoveFiles x64
      RMDir "$INSTDIR"
    ${EndIf}
    ; No replacement may arrive at the next start either.
    Delete "$INSTDIR\x86\*_new.*"
    Delete "$INSTDIR\x64\*_new.*"
    StrCpy $0 $3
    !insertmacro Fail "the overlay handlers could not be registered (regsvr32 of $FailedArch exited $0); nothing of ours is registered"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "/oname=Uninstall.exe" "${REMOVER_EXE}"
  ${Log} "wrote Uninstall.exe"
  SetOutPath "$SYSDIR"
  ${If} ${RunningX64}
    SetRegView 32
    !insertmacro WriteApproved
    SetRegView 64
  ${EndIf}
  !insertmacro WriteApproved
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} shell icon overlays"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallDate" "$2$1$0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Veltaro"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "${HELP_LINK}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Uninstall.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; The uninstaller waits for its own work and reads its switches itself:
  ; a tool that appends /S to either string gets a removal that is done
  ; when it returns.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  ${Log} "registered the uninstall entry for ${VERSION} in $INSTDIR"
  IfRebootFlag 0 +3
    SetErrorLevel ${ERROR_SUCCESS_REBOOT_REQUIRED}
    Goto +2
    SetErrorLevel 0
  GetErrorLevel $0
  ${Log} "exit $0"
SectionEnd
!delfile "${REMOVER_EXE}"

!else

!macro RemoveArch ARCH BITS
  !insertmacro RemoveFiles ${ARCH}
!macroend

Section "Remove"
  SetOutPath "$SYSDIR"
  ${Log} "removing the installation in $INSTDIR"
  ; A copy left in a folder that an upgrade moved away from must not take
  ; the registration of the installation that now lives elsewhere.
  StrCpy $1 1
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
    Call CanonicalFolder
    ${If} $R0 != $INSTDIR
      StrCpy $1 0
      ${Log} "the installation registered is in $R0: its registration stays, only the files here go"
    ${EndIf}
  ${EndIf}
  ${If} $1 = 1
    !insertmacro UnregisterAllViews
  ${EndIf}
  !insertmacro RemoveArch x86 32
  ${If} ${RunningX64}
    !insertmacro RemoveArch x64 64
  ${EndIf}
  ${If} $1 = 1
    ${If} ${RunningX64}
      SetRegView 32
      !insertmacro DeleteApproved
      SetRegView 64
    ${EndIf}
    !insertmacro DeleteApproved
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${Log} "removed the uninstall entry"
  ${EndIf}
  ; This program runs from the folder it removes and cannot delete its own
  ; file. Windows lets it move that file out, to the Windows temporary
  ; folder on the same volume, and the folder goes now; Wine refuses to
  ; rename a running program, so there the file and the empty folder stay.
  ; Either way the spent copy of this program goes at the next start, a
  ; restart that this removal does not need: it sets no restart flag.
  StrCpy $2 0
  IfRebootFlag 0 +2
    StrCpy $2 1
  ${If} $2 = 1
    ${Log} "a file in use goes at the next start"
  ${EndIf}
  ClearErrors
  GetTempFileName $0 "$WINDIR\Temp"
  Delete $0
  Rename "$EXEPATH" $0
  ${If} ${Errors}
    Delete /REBOOTOK "$EXEPATH"
    ${Log} "queued for the next start: delete $EXEPATH"
  ${Else}
    Delete /REBOOTOK $0
    ${Log} "moved this program to $0, deleted at the next start"
  ${EndIf}
  RMDir /REBOOTOK "$INSTDIR"
  ${If} $2 == 0
    SetRebootFlag false
  ${EndIf}
  IfRebootFlag 0 +3
    SetErrorLevel ${ERROR_SUCCESS_REBOOT_REQUIRED}
    Goto +2
    SetErrorLevel 0
  GetErrorLevel $0
  ${Log} "exit $0"
SectionEnd
!endif
