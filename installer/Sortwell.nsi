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
; what it must and shutting down in its usual order, without asking how to close.
;
; makensis -DVERSION=1.0 -DSOURCE_DIR=<folder with sortwell.exe> -DOUT_FILE=<setup.exe> Sortwell.nsi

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

!define APP_NAME "Sortwell"
!define APP_EXE "sortwell.exe"
!define MAIN_WINDOW_CLASS "MyAppClass"
!define INSTANCE_MUTEX "Local\Sortwell.SingleInstance"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sortwell"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define ENDSESSION_CLOSEAPP 1
!define SMTO_ABORTIFHUNG 2

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WinMessages.nsh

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
LangString KeepData ${LANG_ENGLISH} "Keep your Sortwell rules, settings, queued actions and logs?$\r$\n$\r$\nChoose No to delete them as well:$\r$\n$LOCALAPPDATA\Sortwell"
LangString KeepData ${LANG_GERMAN} "Ihre Sortwell-Regeln, Einstellungen, wartenden Aktionen und Protokolle behalten?$\r$\n$\r$\nWählen Sie Nein, um auch diese zu löschen:$\r$\n$LOCALAPPDATA\Sortwell"

; Closes a running Sortwell of this user through its own shutdown and waits until it has ended.
; $0 (out): 1 when none runs any more, 0 when one is still running after the wait.
!macro CLOSE_RUNNING_SORTWELL un
Function ${un}CloseRunningSortwell
  StrCpy $closedRunning 0
  StrCpy $closedWasHidden 0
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
    System::Call 'user32::SendMessageTimeoutW(p r1, i ${WM_QUERYENDSESSION}, p 0, p ${ENDSESSION_CLOSEAPP}, i ${SMTO_ABORTIFHUNG}, i 5000, *p .r3) p .r2'
    System::Call 'user32::SendMessageTimeoutW(p r1, i ${WM_ENDSESSION}, p 1, p ${ENDSESSION_CLOSEAPP}, i ${SMTO_ABORTIFHUNG}, i 30000, *p .r3) p .r2'
    StrCpy $closedRunning 1
  ${EndIf}
  ; The single-instance mutex goes when the process has ended, whether it was closed here or is
  ; still ending by itself (the program's update ends its own process just after starting Setup).
  StrCpy $2 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r3'
    ${If} $3 == 0
      StrCpy $0 1
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r3)'
    IntOp $2 $2 + 1
    ${If} $2 > 240
      ${Break}
    ${EndIf}
    Sleep 250
  ${Loop}
  StrCpy $0 0
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_SORTWELL ""
!insertmacro CLOSE_RUNNING_SORTWELL "un."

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

  SetOutPath "$INSTDIR"
  File "${SOURCE_DIR}\${APP_EXE}"
  ; Pictures and language files of an older version that this one no longer ships do not linger.
  RMDir /r "$INSTDIR\languages"
  RMDir /r "$INSTDIR\docs"
  RMDir /r "$INSTDIR\src\images"
  RMDir /r "$INSTDIR\src\icons"
  SetOutPath "$INSTDIR\languages"
  File /nonfatal /r "${SOURCE_DIR}\languages\*.*"
  SetOutPath "$INSTDIR\docs"
  File /nonfatal /r "${SOURCE_DIR}\docs\*.*"
  SetOutPath "$INSTDIR\src\images"
  File /nonfatal /r "${SOURCE_DIR}\src\images\*.*"
  SetOutPath "$INSTDIR\src\icons"
  File /r "${SOURCE_DIR}\src\icons\*.*"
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

  ; Only what Setup put there: a portable.mode or user files in the folder keep it in place.
  Delete "$INSTDIR\${APP_EXE}"
  RMDir /r "$INSTDIR\languages"
  RMDir /r "$INSTDIR\docs"
  RMDir /r "$INSTDIR\src\images"
  RMDir /r "$INSTDIR\src\icons"
  RMDir "$INSTDIR\src"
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
