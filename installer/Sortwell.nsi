; Sortwell's Windows installer: a per-user install (no administrator rights) into the user's programs
; folder, a Start menu entry and an uninstaller registered for the current user.
;
; It understands the switches the program's own update passes when it runs a downloaded installer:
;   /VERYSILENT (or /SILENT, /S)    no window at all
;   /SP-                             accepted; there is no "this will install" prompt anyway
;   /CLOSEAPPLICATIONS               a running Sortwell of this user is closed through its normal
;                                    shutdown; the installer waits until it has ended
;   /RESTARTAPPLICATIONS             the copy that was closed is started again afterwards
;   /RELAUNCHAFTERUPDATE=1           the new version is started afterwards in any case
; A copy that was hidden in the notification area when it was closed is started again with
; --minimized, so an update does not pop a window up in front of a user who never asked for one.
;
; A running copy is closed the way Windows' Restart Manager closes programs for an update:
; WM_QUERYENDSESSION and then WM_ENDSESSION with ENDSESSION_CLOSEAPP. Sortwell answers that by writing
; what it must and shutting down in its usual order, without asking how to close. It gives up its
; single-instance mutex a moment before its process has ended and its exe can be replaced, so Setup
; and the uninstaller wait for the processes themselves: every one running sortwell.exe from the
; install folder, and the one that owned the window they closed.
;
; The update either replaces sortwell.exe or fails: the new exe is unpacked beside the old one and
; renamed over it, retried for a while; when that cannot be done nothing else is changed, the
; Apps & features entry keeps the old version, and Setup ends with a message (or, silent, with exit
; code 3). Exit code 2: a running Sortwell did not end. The uninstaller does the same before it
; removes anything.
;
; The folder may hold files of the user's (an own language file, notes in docs): Setup installs,
; replaces and removes only the files it puts there, by name, never whole folders. The list of them
; is made by scripts/package.sh and also installed as installed-files.txt, so that the next Setup can
; remove what this version installed and that one no longer ships.
;
; Built by scripts/package.sh, which makes the file list:
; makensis -DVERSION=1.0 -DSOURCE_DIR=<folder with sortwell.exe> -DOUT_FILE=<setup.exe>
;   -DSUPPORT_FILES=<support-files.nsh> -DINSTALLED_FILES=<installed-files.txt> Sortwell.nsi

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef SOURCE_DIR
  !error "SOURCE_DIR is not defined"
!endif
!ifndef VERSION_QUAD
  !define VERSION_QUAD "${VERSION}.0.0"
!endif
!ifndef OUT_FILE
  !define OUT_FILE "SortwellSetup_${VERSION}.exe"
!endif
!ifndef SUPPORT_FILES
  !error "SUPPORT_FILES is not defined"
!endif
!ifndef INSTALLED_FILES
  !error "INSTALLED_FILES is not defined"
!endif

!define APP_NAME "Sortwell"
!define APP_EXE "sortwell.exe"
!define MAIN_WINDOW_CLASS "MyAppClass"
!define FILE_LIST "installed-files.txt"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sortwell"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define ENDSESSION_CLOSEAPP 1
!define SMTO_ABORTIFHUNG 2
!define SYNCHRONIZE 0x00100000
!define SYNCHRONIZE_AND_QUERY_LIMITED 0x00101000
!define MOVEFILE_REPLACE_EXISTING_WRITE_THROUGH 9
!define WAIT_TIMEOUT 258
; How long a closed copy may take to end, and how long a program file may stay in use after it did,
; in rounds of half a second.
!define END_WAIT_ROUNDS 120
!define REPLACE_ROUNDS 20

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WinMessages.nsh
!include TextFunc.nsh
!include "${SUPPORT_FILES}"

Name "${APP_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"
VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=0 "FileDescription" "${APP_NAME} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${APP_NAME}"

Var closeApps        ; /CLOSEAPPLICATIONS given
Var restartApps      ; /RESTARTAPPLICATIONS given
Var relaunch         ; /RELAUNCHAFTERUPDATE=1 given
Var closedRunning    ; a running copy was closed by this installer
Var closedWasHidden  ; ... and it sat hidden in the notification area
Var closedProcess    ; a handle to that copy's process while it is being waited for, 0 when none
Var runningPid       ; out of FindRunningSortwell: a process still running, 0 when none

!define MUI_ICON "${SOURCE_DIR}\src\icons\sortwell.ico"
!define MUI_UNICON "${SOURCE_DIR}\src\icons\sortwell.ico"
!ifdef WIZARD_BITMAP
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
  !define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!endif
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_EXE}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString CloseRunning ${LANG_ENGLISH} "Sortwell is running. Setup closes it (your rules and queued actions are kept) and can start it again afterwards.$\r$\n$\r$\nClose Sortwell now?"
LangString CloseRunning ${LANG_GERMAN} "Sortwell läuft gerade. Das Setup beendet es (Ihre Regeln und wartenden Aktionen bleiben erhalten) und kann es danach wieder starten.$\r$\n$\r$\nSortwell jetzt beenden?"
LangString StillRunning ${LANG_ENGLISH} "Sortwell did not end. Close it from its File menu and run Setup again."
LangString StillRunning ${LANG_GERMAN} "Sortwell wurde nicht beendet. Beenden Sie es über das Menü Datei und starten Sie das Setup erneut."
LangString WaitingForEnd ${LANG_ENGLISH} "Waiting for Sortwell to end..."
LangString WaitingForEnd ${LANG_GERMAN} "Warten, bis Sortwell beendet ist..."
LangString CannotReplace ${LANG_ENGLISH} "Setup could not replace $INSTDIR\${APP_EXE}: the file is in use. Nothing was changed.$\r$\n$\r$\nClose the program that uses it and run Setup again."
LangString CannotReplace ${LANG_GERMAN} "Das Setup konnte $INSTDIR\${APP_EXE} nicht ersetzen: Die Datei wird verwendet. Es wurde nichts geändert.$\r$\n$\r$\nBeenden Sie das Programm, das sie verwendet, und starten Sie das Setup erneut."
LangString CannotRemove ${LANG_ENGLISH} "$INSTDIR\${APP_EXE} could not be removed: the file is in use. Nothing was removed.$\r$\n$\r$\nClose the program that uses it and uninstall Sortwell again."
LangString CannotRemove ${LANG_GERMAN} "$INSTDIR\${APP_EXE} konnte nicht entfernt werden: Die Datei wird verwendet. Es wurde nichts entfernt.$\r$\n$\r$\nBeenden Sie das Programm, das sie verwendet, und deinstallieren Sie Sortwell erneut."
LangString KeepData ${LANG_ENGLISH} "Keep your Sortwell rules, settings, queued actions and logs?$\r$\n$\r$\nChoose No to delete them as well:$\r$\n$LOCALAPPDATA\Sortwell"
LangString KeepData ${LANG_GERMAN} "Ihre Sortwell-Regeln, Einstellungen, wartenden Aktionen und Protokolle behalten?$\r$\n$\r$\nWählen Sie Nein, um auch diese zu löschen:$\r$\n$LOCALAPPDATA\Sortwell"

; $runningPid (out): a process still running $INSTDIR\sortwell.exe, 0 when there is none. Paths are
; compared in their long form and, as Windows compares them, without regard to case.
!macro FIND_RUNNING_SORTWELL un
Function ${un}FindRunningSortwell
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  StrCpy $runningPid 0
  System::Call 'kernel32::GetLongPathNameW(w "$INSTDIR\${APP_EXE}", w .r5, i ${NSIS_MAX_STRLEN}) i .r8'
  ${If} $8 = 0
    StrCpy $5 "$INSTDIR\${APP_EXE}"
  ${EndIf}
  ; The ids of all processes ($2 bytes of them at $0); a buffer that came back full may have been too
  ; small.
  StrCpy $1 65536
  ${Do}
    System::Alloc $1
    Pop $0
    System::Call 'kernel32::K32EnumProcesses(p r0, i r1, *i .r2) i .r8'
    ${If} $8 = 0
      StrCpy $2 0
      ${Break}
    ${EndIf}
    ${If} $2 < $1
      ${Break}
    ${EndIf}
    System::Free $0
    IntOp $1 $1 * 2
  ${Loop}
  StrCpy $1 0
  ${DoWhile} $1 < $2
    IntPtrOp $3 $0 + $1
    System::Call '*$3(i .r3)'
    IntOp $1 $1 + 4
    System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE_AND_QUERY_LIMITED}, i 0, i r3) p .r4'
    ${If} $4 P= 0
      ${Continue}
    ${EndIf}
    ; One that has ended but is still held open by someone is listed too; it holds no file.
    System::Call 'kernel32::WaitForSingleObject(p r4, i 0) i .r8'
    ${If} $8 = ${WAIT_TIMEOUT}
      System::Call 'kernel32::QueryFullProcessImageNameW(p r4, i 0, w .r6, *i ${NSIS_MAX_STRLEN}) i .r8'
    ${Else}
      StrCpy $8 0
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r4)'
    ${If} $8 = 0
      ${Continue}
    ${EndIf}
    System::Call 'kernel32::GetLongPathNameW(w r6, w .r7, i ${NSIS_MAX_STRLEN}) i .r8'
    ${If} $8 = 0
      StrCpy $7 $6
    ${EndIf}
    ${If} $7 == $5
      StrCpy $runningPid $3
      ${Break}
    ${EndIf}
  ${Loop}
  System::Free $0
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro FIND_RUNNING_SORTWELL ""
!insertmacro FIND_RUNNING_SORTWELL "un."

; Waits until the copy whose window was closed ($closedProcess) has ended and no process runs
; $INSTDIR\sortwell.exe any more, at most END_WAIT_ROUNDS half seconds.
; $0 (out): 1 when none runs any more, 0 when one still does.
!macro WAIT_FOR_SORTWELL_TO_END un
Function ${un}WaitForSortwellToEnd
  Push $1
  Push $2
  Push $3
  StrCpy $0 0
  StrCpy $1 0
  ${Do}
    ; $3: the process to wait for in this round.
    ${If} $closedProcess P<> 0
      StrCpy $3 $closedProcess
    ${Else}
      Call ${un}FindRunningSortwell
      ${If} $runningPid = 0
        StrCpy $0 1
        ${Break}
      ${EndIf}
      System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i $runningPid) p .r3'
    ${EndIf}
    ${If} $1 >= ${END_WAIT_ROUNDS}
      ${If} $3 P<> $closedProcess
        System::Call 'kernel32::CloseHandle(p r3)'
      ${EndIf}
      ${Break}
    ${EndIf}
    ${If} $1 = 0
      DetailPrint "$(WaitingForEnd)"
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $3 P= 0
      Sleep 500
    ${Else}
      System::Call 'kernel32::WaitForSingleObject(p r3, i 500) i .r2'
      ${If} $3 P<> $closedProcess
        System::Call 'kernel32::CloseHandle(p r3)'
      ${ElseIf} $2 <> ${WAIT_TIMEOUT}
        System::Call 'kernel32::CloseHandle(p $closedProcess)'
        StrCpy $closedProcess 0
      ${EndIf}
    ${EndIf}
  ${Loop}
  ${If} $closedProcess P<> 0
    System::Call 'kernel32::CloseHandle(p $closedProcess)'
    StrCpy $closedProcess 0
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro WAIT_FOR_SORTWELL_TO_END ""
!insertmacro WAIT_FOR_SORTWELL_TO_END "un."

; Closes a running Sortwell of this user through its own shutdown and waits until it has ended.
; $0 (out): 1 when none runs any more, 0 when one is still running after the wait.
!macro CLOSE_RUNNING_SORTWELL un
Function ${un}CloseRunningSortwell
  StrCpy $closedRunning 0
  StrCpy $closedWasHidden 0
  StrCpy $closedProcess 0
  FindWindow $1 "${MAIN_WINDOW_CLASS}" ""
  ${If} $1 <> 0
    ${IfNot} ${Silent}
    ${AndIf} $closeApps != 1
      MessageBox MB_OKCANCEL|MB_ICONINFORMATION "$(CloseRunning)" /SD IDOK IDOK closeIt
      StrCpy $0 0
      Return
    ${EndIf}
    closeIt:
    System::Call 'user32::IsWindowVisible(p r1) i .r2'
    ${If} $2 == 0
      StrCpy $closedWasHidden 1
    ${EndIf}
    ; Held from here on, so that the wait is for this very process whatever becomes of its id.
    System::Call 'user32::GetWindowThreadProcessId(p r1, *i .r2) i'
    System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r2) p .r3'
    StrCpy $closedProcess $3
    System::Call 'user32::SendMessageTimeoutW(p r1, i ${WM_QUERYENDSESSION}, p 0, p ${ENDSESSION_CLOSEAPP}, i ${SMTO_ABORTIFHUNG}, i 5000, *p .r3) p .r2'
    System::Call 'user32::SendMessageTimeoutW(p r1, i ${WM_ENDSESSION}, p 1, p ${ENDSESSION_CLOSEAPP}, i ${SMTO_ABORTIFHUNG}, i 30000, *p .r3) p .r2'
    StrCpy $closedRunning 1
  ${EndIf}
  ; Also a copy that is ending by itself: the program's update ends its own process just after
  ; starting Setup.
  Call ${un}WaitForSortwellToEnd
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_SORTWELL ""
!insertmacro CLOSE_RUNNING_SORTWELL "un."

; Leaves $2 = 1 when $1 is a plain path below the install folder, one a file list may name: not
; empty, no drive, nothing above the folder, not a comment line.
!macro IS_LISTABLE_PATH un
Function ${un}IsListablePath
  Push $3
  Push $4
  Push $5
  StrCpy $2 0
  StrCpy $3 $1 1
  ${If} $3 == ""
  ${OrIf} $3 == "\"
  ${OrIf} $3 == "#"
    Goto done
  ${EndIf}
  StrLen $4 $1
  StrCpy $5 0
  ${DoWhile} $5 < $4
    StrCpy $3 $1 2 $5
    ${If} $3 == ".."
      Goto done
    ${EndIf}
    StrCpy $3 $1 1 $5
    ${If} $3 == ":"
    ${OrIf} $3 == "/"
      Goto done
    ${EndIf}
    IntOp $5 $5 + 1
  ${Loop}
  StrCpy $2 1
  done:
  Pop $5
  Pop $4
  Pop $3
FunctionEnd
!macroend
!insertmacro IS_LISTABLE_PATH ""
!insertmacro IS_LISTABLE_PATH "un."

; Removes the files the file list of the Setup that ran before names: in Setup those this build does
; not install again (an older version's), in the uninstaller all of them. Never sortwell.exe, which
; is replaced or removed on its own. A folder they leave empty goes too.
!macro REMOVE_LISTED_FILES un
Function ${un}RemoveListedFiles
  Push $0
  Push $1
  Push $2
  ClearErrors
  FileOpen $0 "$INSTDIR\${FILE_LIST}" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $0 $1
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${TrimNewLines} $1 $1
      Call ${un}IsListablePath
      ${If} $2 <> 1
      ${OrIf} $1 == "${APP_EXE}"
      ${OrIf} $1 == "Uninstall.exe"
      ${OrIf} $1 == "${FILE_LIST}"
        ${Continue}
      ${EndIf}
      !if "${un}" == ""
        !insertmacro IS_SUPPORT_FILE $1 $2
        ${If} $2 = 1
          ${Continue}
        ${EndIf}
      !endif
      Delete "$INSTDIR\$1"
      ${GetParent} $1 $2
      ${DoWhile} $2 != ""
        RMDir "$INSTDIR\$2"
        ${GetParent} $2 $2
      ${Loop}
    ${Loop}
    FileClose $0
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro REMOVE_LISTED_FILES ""
!insertmacro REMOVE_LISTED_FILES "un."

; Puts $1 (a file name in $INSTDIR) in place of $2 there, retried while the old one is in use, so
; that a failure leaves the old file whole. $0 (out): 1 on success.
!macro REPLACE_BY_RENAME un
Function ${un}ReplaceByRename
  Push $3
  Push $4
  StrCpy $0 0
  StrCpy $3 0
  ${Do}
    System::Call 'kernel32::MoveFileExW(w "$INSTDIR\$1", w "$INSTDIR\$2", i ${MOVEFILE_REPLACE_EXISTING_WRITE_THROUGH}) i .r4'
    ${If} $4 <> 0
      StrCpy $0 1
      ${Break}
    ${EndIf}
    IntOp $3 $3 + 1
    ${If} $3 >= ${REPLACE_ROUNDS}
      ${Break}
    ${EndIf}
    Sleep 500
  ${Loop}
  ${If} $0 <> 1
    Delete "$INSTDIR\$1"
  ${EndIf}
  Pop $4
  Pop $3
FunctionEnd
!macroend
!insertmacro REPLACE_BY_RENAME ""

; Puts this build's sortwell.exe in place: unpacked beside the old one and renamed over it.
; $0 (out): 1 on success.
Function ReplaceProgramFile
  SetOutPath "$INSTDIR"
  SetOverwrite try
  ClearErrors
  File "/oname=${APP_EXE}.new" "${SOURCE_DIR}\${APP_EXE}"
  SetOverwrite on
  ${If} ${Errors}
    Delete "$INSTDIR\${APP_EXE}.new"
    StrCpy $0 0
    Return
  ${EndIf}
  StrCpy $1 "${APP_EXE}.new"
  StrCpy $2 "${APP_EXE}"
  Call ReplaceByRename
FunctionEnd

; The file list the next Setup and the uninstaller read, replaced as a whole.
Function WriteFileList
  SetOutPath "$INSTDIR"
  SetOverwrite try
  ClearErrors
  File "/oname=${FILE_LIST}.new" "${INSTALLED_FILES}"
  SetOverwrite on
  ${If} ${Errors}
    Delete "$INSTDIR\${FILE_LIST}.new"
    Return
  ${EndIf}
  StrCpy $1 "${FILE_LIST}.new"
  StrCpy $2 "${FILE_LIST}"
  Call ReplaceByRename
FunctionEnd

; Removes sortwell.exe, retried while it is still in use. $0 (out): 1 when it is gone.
Function un.RemoveProgramFile
  Push $1
  StrCpy $0 0
  StrCpy $1 0
  ${Do}
    ClearErrors
    Delete "$INSTDIR\${APP_EXE}"
    ${IfNot} ${Errors}
    ${AndIfNot} ${FileExists} "$INSTDIR\${APP_EXE}"
      StrCpy $0 1
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 >= ${REPLACE_ROUNDS}
      ${Break}
    ${EndIf}
    Sleep 500
  ${Loop}
  Pop $1
FunctionEnd

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/VERYSILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  StrCpy $closeApps 0
  ClearErrors
  ${GetOptions} $R0 "/CLOSEAPPLICATIONS" $R1
  ${IfNot} ${Errors}
    StrCpy $closeApps 1
  ${EndIf}
  StrCpy $restartApps 0
  ClearErrors
  ${GetOptions} $R0 "/RESTARTAPPLICATIONS" $R1
  ${IfNot} ${Errors}
    StrCpy $restartApps 1
  ${EndIf}
  StrCpy $relaunch 0
  ClearErrors
  ${GetOptions} $R0 "/RELAUNCHAFTERUPDATE=" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 == "1"
    StrCpy $relaunch 1
  ${EndIf}
FunctionEnd

Section "Sortwell" SecMain
  SectionIn RO
  Call CloseRunningSortwell
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONSTOP "$(StillRunning)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}

  ; The exe first: when it cannot be replaced, nothing else has been touched.
  Call ReplaceProgramFile
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONSTOP "$(CannotReplace)" /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}
  ; What an older version installed and this one no longer ships does not linger; files of the
  ; user's were never on the list.
  Call RemoveListedFiles
  !insertmacro INSTALL_SUPPORT_FILES
  Call WriteFileList
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  IntFmt $1 "0x%08X" $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1

  ; Start the new version when asked to: always with /RELAUNCHAFTERUPDATE=1, and with
  ; /RESTARTAPPLICATIONS when this installer closed a running copy. Exec starts it as this user.
  StrCpy $1 0
  ${If} $relaunch == 1
    StrCpy $1 1
  ${EndIf}
  ${If} $restartApps == 1
  ${AndIf} $closedRunning == 1
    StrCpy $1 1
  ${EndIf}
  ${If} $1 == 1
    ${If} $closedWasHidden == 1
      Exec '"$INSTDIR\${APP_EXE}" --minimized'
    ${Else}
      Exec '"$INSTDIR\${APP_EXE}"'
    ${EndIf}
  ${EndIf}
SectionEnd

Function un.onInit
  ; Uninstalling always closes a running copy first; /VERYSILENT works here as it does for Setup.
  StrCpy $closeApps 1
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/VERYSILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.CloseRunningSortwell
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONSTOP "$(StillRunning)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}

  ; The exe first: while it cannot be removed, nothing else is.
  Call un.RemoveProgramFile
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONSTOP "$(CannotRemove)" /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}

  ; Only what Setup put there, file by file: a portable.mode or files of the user's keep their
  ; folders in place.
  Call un.RemoveListedFiles
  !insertmacro REMOVE_SUPPORT_FILES
  Delete "$INSTDIR\${FILE_LIST}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"

  DeleteRegValue HKCU "${RUN_KEY}" "Sortwell"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The user's data is theirs: a silent uninstall keeps it, an interactive one asks.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON1 "$(KeepData)" /SD IDYES IDYES keepData
    RMDir /r "$LOCALAPPDATA\Sortwell"
  keepData:
SectionEnd
