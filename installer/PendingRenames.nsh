; A removal whose files were in use left "delete" and "move" operations for
; the next start in PendingFileRenameOperations. A setup run before that
; start writes the same names, which the start would then delete: so the
; setup first takes every queued operation on a file in its folder out of
; the list (its own replacements, queued afterwards, are the only ones that
; then remain).

!ifndef REMOVER
!define SESSION_MANAGER "SYSTEM\CurrentControlSet\Control\Session Manager"

; $R0 = the install folder: drops the queued operations on it and on what
; lies inside it, and logs each.
Function DropPendingOperations
  StrCpy $R9 $R0
  ; HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w "${SESSION_MANAGER}", i 0, i 0x103, *p .R1) i .R2'
  ${If} $R2 <> 0
    Return
  ${EndIf}
  StrCpy $R3 0
  System::Call 'advapi32::RegQueryValueExW(p R1, w "PendingFileRenameOperations", p 0, *i .R4, p 0, *i .R3) i .R2'
  ${If} $R2 <> 0
  ${OrIf} $R3 = 0
    System::Call 'advapi32::RegCloseKey(p R1)'
    Return
  ${EndIf}
  ; Zeroed, with room to spare: the list always ends in two NULs.
  IntOp $R4 $R3 + 8
  System::Alloc $R4
  Pop $R5
  System::Alloc $R4
  Pop $R6
  System::Call 'advapi32::RegQueryValueExW(p R1, w "PendingFileRenameOperations", p 0, *i .R4, p R5, *i R3) i .R2'
  ${If} $R2 <> 0
    System::Free $R5
    System::Free $R6
    System::Call 'advapi32::RegCloseKey(p R1)'
    Return
  ${EndIf}
  ; $R7 = where the next pair is read, $R8 = where the next kept one goes.
  StrCpy $R7 $R5
  StrCpy $R8 $R6
  StrCpy $0 0
  IntPtrOp $1 $R5 + $R3
  ${Do}
    ${IfThen} $R7 P>= $1 ${|} ${Break} ${|}
    System::Call 'kernel32::lstrlenW(p R7) i .R2'
    ${IfThen} $R2 = 0 ${|} ${Break} ${|}
    System::Call '*$R7(&w${NSIS_MAX_STRLEN} .R4)'
    IntOp $2 $R2 + 1
    IntOp $2 $2 * 2
    IntPtrOp $3 $R7 + $2
    System::Call 'kernel32::lstrlenW(p r3) i .R2'
    IntOp $R2 $R2 + 1
    IntOp $R2 $R2 * 2
    IntOp $2 $2 + $R2
    ; $2 = the pair's size, $R4 = its source without the \??\ prefix.
    StrCpy $3 $R4 4
    ${IfThen} $3 == "\??\" ${|} StrCpy $R4 $R4 "" 4 ${|}
    StrLen $3 $R9
    IntOp $3 $3 + 1
    StrCpy $3 $R4 $3
    ${If} $R4 == $R9
    ${OrIf} $3 == "$R9\"
      ${Log} "queued operation taken out: $R4"
      StrCpy $0 1
    ${Else}
      System::Call 'kernel32::RtlMoveMemory(p R8, p R7, i r2)'
      IntPtrOp $R8 $R8 + $2
    ${EndIf}
    IntPtrOp $R7 $R7 + $2
  ${Loop}
  ${If} $0 = 1
    IntPtrOp $R3 $R8 - $R6
    ${If} $R3 = 0
      System::Call 'advapi32::RegDeleteValueW(p R1, w "PendingFileRenameOperations") i .R2'
    ${Else}
      ; REG_MULTI_SZ, with the closing NUL of the list.
      IntOp $R3 $R3 + 2
      System::Call 'advapi32::RegSetValueExW(p R1, w "PendingFileRenameOperations", i 0, i 7, p R6, i R3) i .R2'
    ${EndIf}
    ${If} $R2 <> 0
      ${Log} "PendingFileRenameOperations could not be rewritten (error $R2)"
    ${EndIf}
  ${EndIf}
  System::Free $R5
  System::Free $R6
  System::Call 'advapi32::RegCloseKey(p R1)'
FunctionEnd
!endif
