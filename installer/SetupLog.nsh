; The log every run writes: what it found, decided, wrote, registered and
; queued, and the exit code it ends with. /LOG=<file> names the file; by
; default it is a new file in %TEMP%, opened with CREATE_NEW so that a name
; planted there beforehand (a link to a file of the system) is never
; written through by this elevated program.

Var LogFile

Function OpenLog
  ; $0 = the file /LOG= named, or "".
  StrCpy $LogFile ""
  ${If} $0 != ""
    ; GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS
    System::Call 'kernel32::CreateFileW(w r0, i 0x40000000, i 1, p 0, i 2, i 0x80, p 0) p .r1'
    ${If} $1 P<> -1
      StrCpy $LogFile $1
    ${EndIf}
    Return
  ${EndIf}
  System::Call 'kernel32::GetCurrentProcessId() i .r2'
  ${ForEach} $3 0 9 + 1
    ; CREATE_NEW
    System::Call 'kernel32::CreateFileW(w "$TEMP\${LOG_NAME}-$2-$3.log", i 0x40000000, i 1, p 0, i 1, i 0x80, p 0) p .r1'
    ${If} $1 P<> -1
      StrCpy $LogFile $1
      ${Break}
    ${EndIf}
  ${Next}
FunctionEnd

Function LogLine
  Exch $R9
  ${If} $LogFile != ""
    FileWrite $LogFile "$R9$\r$\n"
  ${EndIf}
  DetailPrint $R9
  Pop $R9
FunctionEnd

!macro Log TEXT
  Push `${TEXT}`
  Call LogLine
!macroend
!define Log "!insertmacro Log"

; One line on standard error, for a run from a script or a deployment tool.
!macro StdErr TEXT
  System::Call 'kernel32::GetStdHandle(i -12) p .r9'
  ${If} $9 P<> 0
  ${AndIf} $9 P<> -1
    FileWrite $9 `${TEXT}$\r$\n`
  ${EndIf}
!macroend
