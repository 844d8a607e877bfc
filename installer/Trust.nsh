; What the elevated setup may trust. A folder is trusted when its owner and
; every entry of its DACL that grants a change right are Administrators,
; SYSTEM or TrustedInstaller: anyone else could put a file there that this
; setup would then register or run (the owner can always rewrite the DACL).
; A folder that fails is taken over (owner Administrators, protected DACL)
; when it holds nothing but our own file names, and refused otherwise.

; Administrators and SYSTEM full control, Users read and execute, owned by
; Administrators: what a taken-over folder gets.
!define OWNED_PROTECTED_SD "O:BA${PROTECTED_DACL}"
!define TRUSTED_INSTALLER_SID "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"

; $R8 = a SID text: $R8 = 1 when it is one of the trusted three.
!macro SidTrusted
  ${If} $R8 == "S-1-5-32-544"
  ${OrIf} $R8 == "S-1-5-18"
  ${OrIf} $R8 == "${TRUSTED_INSTALLER_SID}"
    StrCpy $R8 1
  ${Else}
    StrCpy $R8 0
  ${EndIf}
!macroend

; $R0 = a path: $R0 = it in full, without "." or "..", with the case, long
; names and link targets of the folder that exists there (the one any
; later open reaches), or only in full when nothing exists there yet.
Function CanonicalFolder
  System::Call 'kernel32::GetFullPathNameW(w R0, i ${NSIS_MAX_STRLEN}, w .R1, p 0) i .R2'
  ${If} $R2 <> 0
    StrCpy $R0 $R1
  ${EndIf}
  ; FILE_READ_ATTRIBUTES, share all, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS
  System::Call 'kernel32::CreateFileW(w R0, i 0x80, i 7, p 0, i 3, i 0x02000000, p 0) p .R3'
  ${If} $R3 P= -1
    Return
  ${EndIf}
  System::Call 'kernel32::GetFinalPathNameByHandleW(p R3, w .R1, i ${NSIS_MAX_STRLEN}, i 0) i .R2'
  System::Call 'kernel32::CloseHandle(p R3)'
  ${If} $R2 = 0
    Return
  ${EndIf}
  StrCpy $R2 $R1 8
  ${If} $R2 == "\\?\UNC\"
    StrCpy $R0 $R1 "" 8
    StrCpy $R0 "\\$R0"
  ${Else}
    StrCpy $R2 $R1 4
    ${If} $R2 == "\\?\"
      StrCpy $R0 $R1 "" 4
    ${EndIf}
  ${EndIf}
  ; A drive's root keeps its backslash, no other folder has one.
  StrCpy $R2 $R0 1 -1
  StrLen $R3 $R0
  ${If} $R2 == "\"
  ${AndIf} $R3 > 3
    StrCpy $R0 $R0 -1
  ${EndIf}
FunctionEnd

!ifndef REMOVER
; $R0 = a folder: $R0 = 1 when it is a link or junction (its target is not
; what its name says), else 0.
Function IsLinkedFolder
  System::Call 'kernel32::GetFileAttributesW(w R0) i .R1'
  StrCpy $R0 0
  ${If} $R1 <> -1
    IntOp $R1 $R1 & 0x400
    ${IfThen} $R1 <> 0 ${|} StrCpy $R0 1 ${|}
  ${EndIf}
FunctionEnd

; $R0 = an existing folder: $R0 = 1 when trusted, else 0 with every reason
; (the owner, each entry that fails) in $R1, for the log.
Var TrustReasons
!macro Distrust TEXT
  ${IfThen} $TrustReasons != "" ${|} StrCpy $TrustReasons "$TrustReasons; " ${|}
  StrCpy $TrustReasons "$TrustReasons${TEXT}"
  StrCpy $R0 0
!macroend
Function FolderTrusted
  StrCpy $R9 $R0
  StrCpy $R0 0
  StrCpy $R1 "its security cannot be read"
  ; OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION
  System::Call 'advapi32::GetFileSecurityW(w R9, i 5, p 0, i 0, *i .R2) i .R3'
  ${If} $R2 = 0
    Return
  ${EndIf}
  System::Alloc $R2
  Pop $R3
  System::Call 'advapi32::GetFileSecurityW(w R9, i 5, p R3, i R2, *i .R2) i .R4'
  ${If} $R4 = 0
    System::Free $R3
    Return
  ${EndIf}
  System::Call 'advapi32::GetSecurityDescriptorOwner(p R3, *p .R5, *i .R6) i .R4'
  StrCpy $R8 ""
  ${If} $R4 <> 0
  ${AndIf} $R5 P<> 0
    System::Call 'advapi32::ConvertSidToStringSidW(p R5, *p .R6) i .R4'
    ${If} $R4 <> 0
      System::Call '*$R6(&w128 .R8)'
      System::Call 'kernel32::LocalFree(p R6)'
    ${EndIf}
  ${EndIf}
  StrCpy $R0 1
  StrCpy $TrustReasons ""
  StrCpy $R7 $R8
  !insertmacro SidTrusted
  ${If} $R8 <> 1
    !insertmacro Distrust "its owner is $R7"
  ${EndIf}
  System::Call 'advapi32::GetSecurityDescriptorDacl(p R3, *i .R4, *p .R5, *i .R6) i .R2'
  ${If} $R2 = 0
  ${OrIf} $R4 = 0
  ${OrIf} $R5 P= 0
    !insertmacro Distrust "it has no DACL: everyone may change it"
    StrCpy $R1 $TrustReasons
    System::Free $R3
    Return
  ${EndIf}
  ; Every entry, also after the first that fails: the log names them all.
  StrCpy $R6 0
  ${Do}
    System::Call 'advapi32::GetAce(p R5, i R6, *p .R7) i .R2'
    ${IfThen} $R2 = 0 ${|} ${Break} ${|}
    IntOp $R6 $R6 + 1
    ; ACE_HEADER (type, flags, size), then the mask in every kind of ACE.
    System::Call '*$R7(&i1 .R1, &i1 .R2, &i2, i .R4)'
    IntOp $R4 $R4 & ${CHANGE_RIGHTS}
    ${IfThen} $R4 = 0 ${|} ${Continue} ${|}
    ; Denials grant nothing: plain, object, callback, callback object.
    ${If} $R1 = 1
    ${OrIf} $R1 = 6
    ${OrIf} $R1 = 10
    ${OrIf} $R1 = 12
      ${Continue}
    ${EndIf}
    StrCpy $R8 ""
    ${If} $R1 = 0
    ${OrIf} $R1 = 9
      ; Allowed, plain or callback: the SID follows the mask.
      IntPtrOp $R8 $R7 + 8
      System::Call 'advapi32::ConvertSidToStringSidW(p R8, *p .R4) i .R8'
      ${If} $R8 <> 0
        System::Call '*$R4(&w128 .R8)'
        System::Call 'kernel32::LocalFree(p R4)'
      ${Else}
        StrCpy $R8 ""
      ${EndIf}
      ; CREATOR OWNER, inherit-only: stands for the owner of each new child,
      ; who could create it only with a right granted here.
      IntOp $R2 $R2 & 8
      ${If} $R8 == "S-1-3-0"
      ${AndIf} $R2 <> 0
        ${Continue}
      ${EndIf}
      StrCpy $R2 $R8
      !insertmacro SidTrusted
      ${IfThen} $R8 = 1 ${|} ${Continue} ${|}
      !insertmacro Distrust "$R2 may change it"
    ${Else}
      ; Any other kind that grants a change right: not ours to trust.
      !insertmacro Distrust "an entry of type $R1 grants a change right"
    ${EndIf}
  ${Loop}
  StrCpy $R1 $TrustReasons
  System::Free $R3
FunctionEnd

; $R0 = a folder of ours (depth 0) or its x86\ or x64\ (depth 1): $R0 = ""
; when it holds nothing but the names we write there, else the first other.
Function FolderHoldsOnlyOurs
  Exch $R2
  StrCpy $R4 $R0
  StrCpy $R0 ""
  ClearErrors
  FindFirst $R3 $R5 "$R4\*.*"
  ${DoUntil} ${Errors}
    ${If} $R5 == "."
    ${OrIf} $R5 == ".."
    ${ElseIf} $R2 = 0
      ${If} $R5 != "Uninstall.exe"
      ${AndIf} $R5 != "x86"
      ${AndIf} $R5 != "x64"
        StrCpy $R0 "$R4\$R5"
      ${EndIf}
    ${Else}
      StrCpy $R6 $R5 "" -4
      ${If} ${FileExists} "$R4\$R5\*.*"
        StrCpy $R0 "$R4\$R5"
      ${ElseIf} $R6 == ".ico"
      ${ElseIf} $R5 != "${MODULE}"
      ${AndIf} $R5 != "${MODULE_NEW}"
      ${AndIf} $R5 != "${DOCTOR}.exe"
      ${AndIf} $R5 != "${DOCTOR}_new.exe"
        StrCpy $R0 "$R4\$R5"
      ${EndIf}
    ${EndIf}
    ${IfThen} $R0 != "" ${|} ${Break} ${|}
    FindNext $R3 $R5
  ${Loop}
  FindClose $R3
  Pop $R2
FunctionEnd

; $R0 = a folder: owner Administrators and the protected DACL; $R0 = 1
; when both were set.
Function TakeOverFolder
  StrCpy $R9 $R0
  StrCpy $R0 0
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${OWNED_PROTECTED_SD}", i 1, *p .R1, p 0) i .R2'
  ${If} $R2 <> 0
    ; OWNER | DACL | PROTECTED_DACL_SECURITY_INFORMATION
    System::Call 'advapi32::SetFileSecurityW(w R9, i 0x80000005, p R1) i .R2'
    System::Call 'kernel32::LocalFree(p R1)'
    ${IfThen} $R2 <> 0 ${|} StrCpy $R0 1 ${|}
  ${EndIf}
FunctionEnd
!endif
