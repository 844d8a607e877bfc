; Setup program for the shell icon overlays of Veltaro Sync.
;   makensis -DVERSION=2.4.3 -DPAYLOAD=<dist folder> -DOUTFILE=<setup.exe> [-DSIGNER=<script>] SyncShellIconOverlay.nsi
; Installs <Program Files>\Veltaro Sync\x86 (and x64 where Windows is 64-bit)
; and registers each module as the sync client does, with the regsvr32 of its
; own bitness so that each lands in its own registry view. A file that a
; running process holds is not overwritten: the new one is written beside it
; as <name>_new.<ext> (the module's is registered, it registers the final
; name) and moved into place at the next start. A file already identical to
; the one shipped stays as it is.
;   setup.exe /S [/ALLOWDOWNGRADE] [/D=folder]
;     exit code 0 done, 3010 done once Windows restarts, 2 failed (the reason
;     on standard error), 1638 a newer version is installed (/ALLOWDOWNGRADE
;     installs this one all the same)
;   "<folder>\Uninstall.exe" /S _?=<folder>
;     waits until the removal is done: 0, 3010 or 2 likewise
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

!ifdef SIGNER
  !uninstfinalize 'bash "${SIGNER}" "%1"' = 0
  !finalize 'bash "${SIGNER}" "%1"' = 0
!endif

Name "${PRODUCT} shell icon overlays ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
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

; The fourth field is the build number; the uninstaller gets its own
; names in place of the setup's (tools/make-installer.sh).
!ifndef BUILD
  !define BUILD 0
!endif
!ifndef SETUP_NAME
  !define SETUP_NAME "SyncShellIconOverlay-${VERSION}-setup.exe"
!endif
!ifndef COPYRIGHT
  !define COPYRIGHT "Copyright (C) Veltaro"
!endif
VIProductVersion "${VERSION}.${BUILD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "Veltaro"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} shell icon overlays setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}.${BUILD}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "InternalName" "SyncShellIconOverlay-setup"
VIAddVersionKey /LANG=1033 "OriginalFilename" "${SETUP_NAME}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Failed
Var FailedArch

; Says why the setup stops: on standard error for a silent run from a
; script, in a message box otherwise, then ends with exit code CODE.
!macro FailWith CODE TEXT
  DetailPrint "${TEXT}"
  System::Call 'kernel32::GetStdHandle(i -12) p .r9'
  ${If} $9 P<> 0
  ${AndIf} $9 P<> -1
    FileWrite $9 "setup: ${TEXT}$\r$\n"
  ${EndIf}
  MessageBox MB_ICONSTOP "${TEXT}" /SD IDOK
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

; Removes the registration of whatever version is in a folder: the names
; carry the version, so only the module that wrote them can take them away.
; A pending replacement was registered too, under its own version's names.
!macro Unregister BITS DIR
  ${If} ${FileExists} "${DIR}\${MODULE_NEW}"
    !insertmacro Regsvr32Once ${BITS} "/u /n /i" "${DIR}\${MODULE_NEW}"
  ${EndIf}
  ${If} ${FileExists} "${DIR}\${MODULE}"
    !insertmacro Regsvr32Once ${BITS} "/u /n /i" "${DIR}\${MODULE}"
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

; $R0 = 1 when the folder $R0 names exists and its DACL lets anyone but the
; administrators change it: none at all, or an allowed ACE with a change
; right for Everyone, Authenticated Users, Users, Interactive, Guests or
; Anonymous. Those are the trustees a user who is no administrator always
; belongs to; a folder they may change could be given files that this
; elevated setup then registers or runs.
Function FolderOthersMayChange
  StrCpy $R9 $R0
  StrCpy $R0 0
  System::Call 'advapi32::GetFileSecurityW(w R9, i 4, p 0, i 0, *i .R1) i .R2'
  ${If} $R1 = 0
    Return
  ${EndIf}
  System::Alloc $R1
  Pop $R3
  System::Call 'advapi32::GetFileSecurityW(w R9, i 4, p R3, i R1, *i .R1) i .R2'
  ${If} $R2 = 0
    ; Unreadable: refuse rather than trust it.
    StrCpy $R0 1
    System::Free $R3
    Return
  ${EndIf}
  System::Call 'advapi32::GetSecurityDescriptorDacl(p R3, *i .R4, *p .R5, *i .R6) i .R2'
  ${If} $R2 = 0
  ${OrIf} $R4 = 0
  ${OrIf} $R5 P= 0
    ; No DACL: everyone may do everything.
    StrCpy $R0 1
    System::Free $R3
    Return
  ${EndIf}
  StrCpy $R6 0
  ${Do}
    System::Call 'advapi32::GetAce(p R5, i R6, *p .R7) i .R2'
    ${IfThen} $R2 = 0 ${|} ${Break} ${|}
    ; ACE_HEADER (type, flags, size), the mask, then the trustee's SID.
    ; Inherit-only ones count too: they reach the files written here.
    System::Call '*$R7(&i1 .R1, &i1, &i2, i .R4)'
    IntOp $R4 $R4 & ${CHANGE_RIGHTS}
    ${If} $R1 = 0
    ${AndIf} $R4 <> 0
      IntPtrOp $R8 $R7 + 8
      System::Call 'advapi32::ConvertSidToStringSidW(p R8, *p .R1) i .R2'
      ${If} $R2 <> 0
        System::Call '*$R1(&w64 .R8)'
        System::Call 'kernel32::LocalFree(p R1)'
        ${If} $R8 == "S-1-1-0"
        ${OrIf} $R8 == "S-1-5-11"
        ${OrIf} $R8 == "S-1-5-32-545"
        ${OrIf} $R8 == "S-1-5-4"
        ${OrIf} $R8 == "S-1-5-32-546"
        ${OrIf} $R8 == "S-1-5-7"
          StrCpy $R0 1
        ${EndIf}
      ${EndIf}
    ${EndIf}
    IntOp $R6 $R6 + 1
  ${Loop}
  System::Free $R3
FunctionEnd

; Refuses an existing folder that others may change.
!macro CheckFolderTrust DIR
  ${If} ${FileExists} "${DIR}\*.*"
    StrCpy $R0 "${DIR}"
    Call FolderOthersMayChange
    ${If} $R0 == 1
      !insertmacro Fail "${DIR} exists and users other than administrators may change it: remove it, or choose another folder"
    ${EndIf}
  ${EndIf}
!macroend

; Gives the new folder $R0 the protected DACL, unless it lies in Program
; Files, whose own DACL it then inherits (one that also lets app containers
; read the module).
Function ProtectNewFolder
  ${ForEach} $R1 1 2 + 1
    ${If} $R1 = 1
      StrCpy $R2 "$PROGRAMFILES\"
    ${Else}
      StrCpy $R2 "$PROGRAMFILES64\"
    ${EndIf}
    StrLen $R3 $R2
    StrCpy $R3 $R0 $R3
    ${IfThen} $R3 == $R2 ${|} Return ${|}
  ${Next}
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${PROTECTED_DACL}", i 1, *p .R1, p 0) i .R2'
  ${If} $R2 <> 0
    ; DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION
    System::Call 'advapi32::SetFileSecurityW(w R0, i 0x80000004, p R1) i .R2'
    System::Call 'kernel32::LocalFree(p R1)'
  ${EndIf}
  ${If} $R2 = 0
    RMDir $R0
    !insertmacro Fail "cannot protect $R0: run the setup as an administrator, or choose another folder"
  ${EndIf}
FunctionEnd
!macro CreateProtectedFolder DIR
  ${IfNot} ${FileExists} "${DIR}\*.*"
    CreateDirectory "${DIR}"
    StrCpy $R0 "${DIR}"
    Call ProtectNewFolder
  ${EndIf}
!macroend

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
  ${Else}
    ClearErrors
    Delete $R0
    ${If} ${FileExists} $R0
      DetailPrint "${ARCH}\${BASE}${EXT} is in use: the new one takes its place at the next start"
      StrCpy $3 $R1
      !if ${SCHEDULE} == 1
        Rename /REBOOTOK $R1 $R0
      !endif
    ${Else}
      Rename $R1 $R0
      StrCpy $3 $R0
    ${EndIf}
  ${EndIf}
!macroend

; Puts one architecture's files in place and registers its module; sets
; $Failed to 1 when the registration fails.
!macro InstallArch ARCH BITS
  !insertmacro Unregister ${BITS} "$INSTDIR\${ARCH}"
  !include "${HANDLER_ICONS}/HandlerIconFiles.nsh"
  !if /FileExists "${PAYLOAD}/${ARCH}/${DOCTOR}.exe"
    !insertmacro PlaceFile ${ARCH} ${DOCTOR} .exe 1
  !endif
  !insertmacro PlaceFile ${ARCH} SyncShellIconOverlay .dll 0
  ${If} $3 == "$INSTDIR\${ARCH}\${MODULE_NEW}"
    ; It registers the final name; the move waits for the next start.
    !insertmacro Regsvr32Once ${BITS} "/n /i:S" "$INSTDIR\${ARCH}\${MODULE_NEW}"
    ${If} $0 == 0
      ; Rename finds the target present and, with /REBOOTOK, leaves the move
      ; to MoveFileEx(MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING).
      Rename /REBOOTOK "$INSTDIR\${ARCH}\${MODULE_NEW}" "$INSTDIR\${ARCH}\${MODULE}"
    ${EndIf}
  ${Else}
    !insertmacro Regsvr32Once ${BITS} "/n /i:S" "$INSTDIR\${ARCH}\${MODULE}"
  ${EndIf}
  ${If} $0 != 0
    DetailPrint "regsvr32 /n /i:S ${ARCH}\${MODULE} exited $0"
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

Function .onInstSuccess
  ${IfNot} ${Silent}
    IfRebootFlag 0 done
    MessageBox MB_YESNO|MB_ICONQUESTION "A file in use is replaced when Windows restarts; until then the previous version stays active.$\r$\n$\r$\nRestart now?" IDNO done
    Reboot
  done:
  ${EndIf}
FunctionEnd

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
    ${GetParameters} $7
    ClearErrors
    ${GetOptions} $7 "/ALLOWDOWNGRADE" $8
    ${If} $6 == 1
    ${AndIf} ${Errors}
      !insertmacro FailWith ${ERROR_PRODUCT_VERSION} "version $5 is installed, newer than ${VERSION}: nothing changed (/ALLOWDOWNGRADE installs ${VERSION} all the same)"
    ${EndIf}
  ${EndIf}

  ; Every check first: a setup that cannot finish changes nothing. The
  ; folders come first of all, before any file is written or an earlier
  ; uninstaller runs.
  !insertmacro CheckFolderTrust "$INSTDIR"
  !insertmacro CheckFolderTrust "$INSTDIR\x86"
  !insertmacro CheckFolderTrust "$INSTDIR\x64"
  !insertmacro CreateProtectedFolder "$INSTDIR"
  !insertmacro CheckWritable "$INSTDIR"
  !insertmacro CheckWritable "$INSTDIR\x86"
  ${If} ${RunningX64}
    !insertmacro CheckWritable "$INSTDIR\x64"
  ${EndIf}

  ; An earlier installation in another folder goes first: its overlay names
  ; would stay behind, and its uninstaller would later take away the class
  ; keys that now name this folder.
  ReadRegStr $5 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $5 != ""
  ${AndIf} $5 != $INSTDIR
  ${AndIf} ${FileExists} "$5\Uninstall.exe"
    DetailPrint "removing the installation in $5"
    ExecWait '"$5\Uninstall.exe" /S _?=$5' $0
    ${If} $0 = ${ERROR_SUCCESS_REBOOT_REQUIRED}
      SetRebootFlag true
    ${EndIf}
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
      SetOutPath "$SYSDIR"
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
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  SetOutPath "$SYSDIR"
  ${If} ${RunningX64}
    SetRegView 32
    !insertmacro WriteApproved
    SetRegView 64
  ${EndIf}
  !insertmacro WriteApproved
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} shell icon overlays"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Veltaro"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "${HELP_LINK}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Uninstall.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; In place (_? last, unquoted): the uninstaller then does the work in the
  ; process that was started, so whoever runs it waits for it and reads
  ; its exit code; no copy of it is left in %TEMP%.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  IfRebootFlag 0 +2
    SetErrorLevel ${ERROR_SUCCESS_REBOOT_REQUIRED}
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

Function un.onUninstSuccess
  ${IfNot} ${Silent}
    IfRebootFlag 0 done
    MessageBox MB_YESNO|MB_ICONQUESTION "Files still in use are removed when Windows restarts.$\r$\n$\r$\nRestart now?" IDNO done
    Reboot
  done:
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetOutPath "$SYSDIR"
  !insertmacro RemoveArch x86 32
  ${If} ${RunningX64}
    !insertmacro RemoveArch x64 64
    SetRegView 32
    !insertmacro DeleteApproved
    SetRegView 64
  ${EndIf}
  !insertmacro DeleteApproved
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; This program runs from the folder it removes and cannot delete its own
  ; file. Windows lets it move that file out, to the Windows temporary
  ; folder on the same volume, and the folder goes now; Wine refuses to
  ; rename a running program, so there the file and the empty folder stay.
  ; Either way the spent copy of this program goes at the next start, a
  ; restart that this removal does not need: it sets no restart flag.
  StrCpy $1 0
  IfRebootFlag 0 +2
    StrCpy $1 1
  ClearErrors
  GetTempFileName $0 "$WINDIR\Temp"
  Delete $0
  Rename "$INSTDIR\Uninstall.exe" $0
  ${If} ${Errors}
    Delete /REBOOTOK "$INSTDIR\Uninstall.exe"
  ${Else}
    Delete /REBOOTOK $0
  ${EndIf}
  RMDir /REBOOTOK "$INSTDIR"
  ${If} $1 == 0
    SetRebootFlag false
  ${EndIf}
  IfRebootFlag 0 +2
    SetErrorLevel ${ERROR_SUCCESS_REBOOT_REQUIRED}
SectionEnd
