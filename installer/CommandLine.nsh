; The command line, read in full (NSIS cuts $CMDLINE at " /D=") and judged
; before any window: switches in any letter case, /D= (setup) or _?= (the
; removal, for callers of older versions) only last and unquoted, anything
; else refused. A script that mistypes a switch gets a code and a line on
; standard error, never a wizard that waits for a click no one gives.

Var Silent
Var LogPath
Var AllowDowngrade
Var WantHelp
Var FolderArg
Var CommandError

; $R0 = the text, $R1 = the character to find from index $R2 on:
; $R2 = its index, or the length of the text when it is absent.
Function FindChar
  ${Do}
    StrCpy $R3 $R0 1 $R2
    ${IfThen} $R3 == "" ${|} ${Break} ${|}
    ${IfThen} $R3 == $R1 ${|} ${Break} ${|}
    IntOp $R2 $R2 + 1
  ${Loop}
FunctionEnd

Function ParseCommandLine
  StrCpy $Silent 0
  StrCpy $LogPath ""
  StrCpy $AllowDowngrade 0
  StrCpy $WantHelp 0
  StrCpy $FolderArg ""
  StrCpy $CommandError ""
  System::Call 'kernel32::GetCommandLineW() w .R0'
  ; The program's own name, quoted or not.
  StrCpy $R2 0
  StrCpy $R1 " "
  StrCpy $R3 $R0 1
  ${If} $R3 == '"'
    StrCpy $R2 1
    StrCpy $R1 '"'
  ${EndIf}
  Call FindChar
  IntOp $R2 $R2 + 1
  StrCpy $R0 $R0 "" $R2
  ${Do}
    ; The spaces between switches.
    ${Do}
      StrCpy $R3 $R0 1
      ${If} $R3 == " "
      ${OrIf} $R3 == "$\t"
        StrCpy $R0 $R0 "" 1
      ${Else}
        ${Break}
      ${EndIf}
    ${Loop}
    ${IfThen} $R0 == "" ${|} ${Break} ${|}
    StrCpy $R3 $R0 3
    !ifdef REMOVER
      ${If} $R3 == "_?="
        ; What earlier versions' callers append: the folder of this program.
        StrCpy $FolderArg $R0 "" 3
        ${Break}
      ${EndIf}
    !else
      ${If} $R3 == "/D="
        ; NSIS's own rule: the rest of the line is the folder.
        StrCpy $FolderArg $R0 "" 3
        StrCpy $R0 $FolderArg
        StrCpy $R2 0
        StrCpy $R1 "/"
        Call FindChar
        StrCpy $R4 $R2
        StrCpy $R2 0
        StrCpy $R1 '"'
        Call FindChar
        ${If} $R4 < $R2
          StrCpy $R2 $R4
        ${EndIf}
        StrLen $R4 $R0
        ${If} $R2 < $R4
          StrCpy $CommandError '/D= must be the last switch, its folder unquoted: "/D=$FolderArg"'
        ${ElseIf} $FolderArg == ""
          StrCpy $CommandError '/D= names no folder'
        ${Else}
          ; A full path on a drive, as NSIS itself requires of /D=.
          StrCpy $R4 $FolderArg 2 1
          ${If} $R4 != ":\"
            StrCpy $CommandError '/D= needs a full path on a local drive, such as C:\Program Files\${PRODUCT}: "/D=$FolderArg"'
          ${EndIf}
        ${EndIf}
        ${Break}
      ${EndIf}
    !endif
    ; One switch up to the next space; /LOG="..." may hold spaces.
    StrCpy $R3 $R0 6
    ${If} $R3 == '/LOG="'
      StrCpy $R2 6
      StrCpy $R1 '"'
      Call FindChar
      IntOp $R2 $R2 + 1
      StrCpy $R4 $R0 $R2
      StrCpy $R5 $R0 1 $R2
      ${If} $R5 != ""
      ${AndIf} $R5 != " "
        StrCpy $R2 0
        StrCpy $R1 " "
        Call FindChar
        StrCpy $R4 $R0 $R2
      ${EndIf}
    ${Else}
      StrCpy $R2 0
      StrCpy $R1 " "
      Call FindChar
      StrCpy $R4 $R0 $R2
    ${EndIf}
    StrCpy $R0 $R0 "" $R2
    ; $R4 = the switch. LogicLib's == ignores letter case.
    StrCpy $R3 $R4 5
    ${If} $R4 == "/S"
      StrCpy $Silent 1
    ${ElseIf} $R4 == "/?"
      StrCpy $WantHelp 1
    ${ElseIf} $R3 == "/LOG="
      StrCpy $LogPath $R4 "" 5
      StrCpy $R3 $LogPath 1
      ${If} $R3 == '"'
        StrCpy $LogPath $LogPath -1 1
      ${EndIf}
      ${If} $LogPath == ""
        StrCpy $CommandError "/LOG= names no file"
      ${EndIf}
    !ifndef REMOVER
    ${ElseIf} $R4 == "/ALLOWDOWNGRADE"
      StrCpy $AllowDowngrade 1
    !endif
    ${ElseIf} $CommandError == ""
      StrCpy $CommandError 'unknown switch "$R4"'
    ${EndIf}
  ${Loop}
FunctionEnd

!macro PrintHelp
  System::Call 'kernel32::GetStdHandle(i -11) p .r9'
  ${If} $9 P<> 0
  ${AndIf} $9 P<> -1
    !ifdef REMOVER
      FileWrite $9 "Uninstall.exe [/S] [/LOG=file]$\r$\n"
      FileWrite $9 "  removes the ${PRODUCT} shell icon overlays installed in this folder$\r$\n"
      FileWrite $9 "  /S         silent: no window, returns when the removal is done$\r$\n"
      FileWrite $9 "  /LOG=file  the log of this run (default: a new file in %TEMP%)$\r$\n"
      FileWrite $9 "  /?         this text$\r$\n"
      FileWrite $9 "exit codes: 0 removed; 3010 removed once Windows restarts; 2 failed;$\r$\n"
      FileWrite $9 "  1639 bad command line$\r$\n"
    !else
      FileWrite $9 "setup.exe [/S] [/ALLOWDOWNGRADE] [/LOG=file] [/D=folder]$\r$\n"
      FileWrite $9 "  installs, upgrades or repairs the ${PRODUCT} shell icon overlays ${VERSION}$\r$\n"
      FileWrite $9 "  /S               silent: no window$\r$\n"
      FileWrite $9 "  /ALLOWDOWNGRADE  install over a newer version$\r$\n"
      FileWrite $9 "  /LOG=file        the log of this run (default: a new file in %TEMP%)$\r$\n"
      FileWrite $9 "  /D=folder        the install folder; last, unquoted, even with spaces$\r$\n"
      FileWrite $9 "  /?               this text$\r$\n"
      FileWrite $9 "  switches take any letter case; any other is refused$\r$\n"
      FileWrite $9 "exit codes: 0 done; 3010 done once Windows restarts; 2 failed (the reason$\r$\n"
      FileWrite $9 "  on standard error); 3 the MSI package is installed; 1618 another setup$\r$\n"
      FileWrite $9 "  is running; 1633 ARM64 Windows, not supported yet; 1638 a newer version$\r$\n"
      FileWrite $9 "  is installed; 1639 bad command line$\r$\n"
    !endif
  ${EndIf}
!macroend
