; Takes every registration of ours out of the current registry view, read
; from the registry itself: each overlay identifier whose name starts with
; "!Veltaro Sync " and whose class is one of our class identifiers goes with
; that class's key. No module is loaded for it: an elevated step runs no
; file that it did not write in this run, and an earlier version's module
; is no such file.
!define OVERLAY_IDENTIFIERS "Software\Microsoft\Windows\CurrentVersion\Explorer\ShellIconOverlayIdentifiers"

Function UnregisterOurs
  StrCpy $R1 0
  ${Do}
    ClearErrors
    EnumRegKey $R2 HKLM "${OVERLAY_IDENTIFIERS}" $R1
    ${If} ${Errors}
    ${OrIf} $R2 == ""
      ${Break}
    ${EndIf}
    StrCpy $R3 $R2 14
    ReadRegStr $R4 HKLM "${OVERLAY_IDENTIFIERS}\$R2" ""
    ; Our class identifiers: {581FFAnn-FC33-0003-0402-95003A5CDE89}.
    StrCpy $R5 $R4 7
    StrCpy $R6 $R4 "" 9
    ${If} $R3 == "!Veltaro Sync "
    ${AndIf} $R5 == "{581FFA"
    ${AndIf} $R6 == "-FC33-0003-0402-95003A5CDE89}"
      DeleteRegKey HKLM "Software\Classes\CLSID\$R4"
      DeleteRegKey HKLM "${OVERLAY_IDENTIFIERS}\$R2"
      ${Log} "unregistered $R2 ($R4)"
    ${Else}
      IntOp $R1 $R1 + 1
    ${EndIf}
  ${Loop}
FunctionEnd

!macro UnregisterAllViews
  ${If} ${RunningX64}
    SetRegView 32
    Call UnregisterOurs
    SetRegView 64
  ${EndIf}
  Call UnregisterOurs
  ; SHCNE_ASSOCCHANGED, as the module's own removal announces it.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend
