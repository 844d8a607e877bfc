; Setup program for the shell icon overlays of Veltaro Sync.
;   makensis -DVERSION=2.4.3 -DPAYLOAD=<dist folder> -DOUTFILE=<setup.exe> SyncShellIconOverlay.nsi
; Installs <Program Files>\Veltaro Sync\x86 (and x64 where Windows is 64-bit)
; and registers each module as the sync client does, with the regsvr32 of its
; own bitness so that each lands in its own registry view. A module that a
; running Explorer holds is not overwritten: the new one is written beside it
; as SyncShellIconOverlay_new.dll, registered (it registers the final name),
; and moved into place at the next start.
;   setup.exe /S [/D=folder]     silent; exit code 0, 3010 when a restart
;                                completes the upgrade, 2 on failure (the
;                                reason goes to standard error)
;   Uninstall.exe /S             silent removal (3010 likewise)

Unicode true
!include LogicLib.nsh
!include x64.nsh

!ifndef VERSION | PAYLOAD | OUTFILE
  !error "define VERSION, PAYLOAD and OUTFILE"
!endif

!define PRODUCT "Veltaro Sync"
!define MODULE "SyncShellIconOverlay.dll"
!define MODULE_NEW "SyncShellIconOverlay_new.dll"
!define DOCTOR "SyncOverlayDoctor.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltaro Sync Shell Icon Overlays"
!define ERROR_SUCCESS_REBOOT_REQUIRED 3010

Name "${PRODUCT} shell icon overlays ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
RequestExecutionLevel admin
; No file dates in the setup program: two builds of one commit are identical.
SetDateSave off
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "Veltaro"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Veltaro"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} shell icon overlays setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Failed
Var Pending

; Says why the setup stops: on standard error for a silent run from a
; script, in a message box otherwise, then ends with exit code 2.
!macro Fail TEXT
  DetailPrint "${TEXT}"
  System::Call 'kernel32::GetStdHandle(i -12) p .r9'
  ${If} $9 P<> 0
  ${AndIf} $9 P<> -1
    FileWrite $9 "setup: ${TEXT}$\r$\n"
  ${EndIf}
  MessageBox MB_ICONSTOP "${TEXT}" /SD IDOK
  SetErrorLevel 2
  Quit
!macroend

; regsvr32 of one bitness: the 32-bit one lives in SysWOW64 on a 64-bit
; system, the 64-bit one in System32, which a 32-bit setup only sees with
; file system redirection off. Sets $0 to regsvr32's exit code.
!macro Regsvr32 BITS ARGS FILE
  ; regsvr32 starts in the output folder; not in ours, which may have to go.
  StrCpy $8 $OUTDIR
  SetOutPath "$TEMP"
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
  ${If} ${Errors}
    StrCpy $0 -1
  ${EndIf}
  SetOutPath $8
!macroend

; Removes the registration of whatever version is in a folder: the names
; carry the version, so only the module that wrote them can take them away.
; A pending replacement was registered too, under its own version's names.
!macro Unregister BITS DIR
  ${If} ${FileExists} "${DIR}\${MODULE_NEW}"
    !insertmacro Regsvr32 ${BITS} "/u /n /i" "${DIR}\${MODULE_NEW}"
  ${EndIf}
  ${If} ${FileExists} "${DIR}\${MODULE}"
    !insertmacro Regsvr32 ${BITS} "/u /n /i" "${DIR}\${MODULE}"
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

; $2 = 1 when the installed module is loaded by a process (a loaded image
; cannot be opened for writing), else 0.
!macro ProbeInUse DIR
  StrCpy $2 0
  ${If} ${FileExists} "${DIR}\${MODULE}"
    ClearErrors
    FileOpen $1 "${DIR}\${MODULE}" a
    ${If} ${Errors}
      StrCpy $2 1
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
!macroend

; Puts one architecture's files in place and registers its module; sets
; $Failed to 1 when the registration fails.
!macro InstallArch ARCH BITS
  !insertmacro ProbeInUse "$INSTDIR\${ARCH}"
  !insertmacro Unregister ${BITS} "$INSTDIR\${ARCH}"
  SetOutPath "$INSTDIR\${ARCH}"
  !include "${HANDLER_ICONS}/HandlerIconFiles.nsh"
  !if /FileExists "${PAYLOAD}/${ARCH}/${DOCTOR}"
    File "${PAYLOAD}/${ARCH}/${DOCTOR}"
  !endif
  ${If} $2 == 1
    DetailPrint "${ARCH}\${MODULE} is in use: the new one takes its place at the next start"
    File "/oname=${MODULE_NEW}" "${PAYLOAD}/${ARCH}/${MODULE}"
    !insertmacro Regsvr32 ${BITS} "/n /i:S" "$INSTDIR\${ARCH}\${MODULE_NEW}"
    ${If} $0 == 0
      ; Rename finds the target present and, with /REBOOTOK, leaves the move
      ; to MoveFileEx(MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING).
      Rename /REBOOTOK "$INSTDIR\${ARCH}\${MODULE_NEW}" "$INSTDIR\${ARCH}\${MODULE}"
      StrCpy $Pending 1
    ${EndIf}
  ${Else}
    ; A replacement still pending from an earlier upgrade would overwrite
    ; this one at the next start.
    Delete "$INSTDIR\${ARCH}\${MODULE_NEW}"
    File "${PAYLOAD}/${ARCH}/${MODULE}"
    !insertmacro Regsvr32 ${BITS} "/n /i:S" "$INSTDIR\${ARCH}\${MODULE}"
  ${EndIf}
  ${If} $0 != 0
    DetailPrint "regsvr32 /n /i:S ${ARCH}\${MODULE} exited $0"
    StrCpy $Failed 1
  ${EndIf}
!macroend

; Every file of one architecture; a module still loaded somewhere goes at
; the next start.
!macro RemoveFiles ARCH
  Delete /REBOOTOK "$INSTDIR\${ARCH}\${MODULE_NEW}"
  Delete /REBOOTOK "$INSTDIR\${ARCH}\${MODULE}"
  Delete /REBOOTOK "$INSTDIR\${ARCH}\${DOCTOR}"
  !include "${HANDLER_ICONS}/HandlerIconDeletes.nsh"
  RMDir /REBOOTOK "$INSTDIR\${ARCH}"
!macroend

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
    ; Default folder on 64-bit Windows: the native Program Files, where the
    ; x64 module belongs; an earlier installation keeps its folder.
    ${If} $INSTDIR == "$PROGRAMFILES\${PRODUCT}"
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${EndIf}
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $INSTDIR == "$PROGRAMFILES64\${PRODUCT}"
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Section "Install"
  SetOutPath "$TEMP"
  StrCpy $Failed 0
  StrCpy $Pending 0
  ; Every check first: a setup that cannot finish changes nothing.
  !insertmacro CheckWritable "$INSTDIR"
  !insertmacro CheckWritable "$INSTDIR\x86"
  ${If} ${RunningX64}
    !insertmacro CheckWritable "$INSTDIR\x64"
  ${EndIf}

  ; An earlier installation in another folder goes first: its overlay names
  ; would stay behind, and its uninstaller would later take away the class
  ; keys that now name this folder.
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ReadRegStr $5 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $5 != ""
  ${AndIf} $5 != $INSTDIR
  ${AndIf} ${FileExists} "$5\Uninstall.exe"
    DetailPrint "removing the installation in $5"
    ExecWait '"$5\Uninstall.exe" /S _?=$5' $0
    Delete "$5\Uninstall.exe"
    RMDir "$5"
  ${EndIf}

  !insertmacro InstallArch x86 32
  ${If} ${RunningX64}
  ${AndIf} $Failed == 0
    !insertmacro InstallArch x64 64
  ${EndIf}
  ${If} $Failed == 1
    ; Half a registration is worse than none: take ours away again. A first
    ; installation also takes its files, which no uninstaller would find.
    StrCpy $3 $0
    !insertmacro Unregister 32 "$INSTDIR\x86"
    ${If} ${RunningX64}
      !insertmacro Unregister 64 "$INSTDIR\x64"
    ${EndIf}
    ${IfNot} ${FileExists} "$INSTDIR\Uninstall.exe"
      ; Not from inside: a process's current folder cannot be removed.
      SetOutPath "$TEMP"
      !insertmacro RemoveFiles x86
      !insertmacro RemoveFiles x64
      RMDir "$INSTDIR"
    ${EndIf}
    StrCpy $0 $3
    !insertmacro Fail "the overlay handlers could not be registered (regsvr32 exited $0); nothing of ours is registered"
  ${EndIf}

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} shell icon overlays"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Veltaro"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} $Pending == 1
    SetErrorLevel ${ERROR_SUCCESS_REBOOT_REQUIRED}
  ${EndIf}
SectionEnd

!macro RemoveArch ARCH BITS
  !insertmacro Unregister ${BITS} "$INSTDIR\${ARCH}"
  !insertmacro RemoveFiles ${ARCH}
!macroend

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetOutPath "$TEMP"
  !insertmacro RemoveArch x86 32
  ${If} ${RunningX64}
    !insertmacro RemoveArch x64 64
  ${EndIf}
  Delete /REBOOTOK "$INSTDIR\Uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  IfRebootFlag 0 +2
    SetErrorLevel ${ERROR_SUCCESS_REBOOT_REQUIRED}
SectionEnd
