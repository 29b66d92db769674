; Keyloom's Windows installer: for the current user, without administrator
; rights, into the user's own program folder. The updater starts it as
;   setup.exe [/P | /S] /UPDATE [/R] [/ARGS program arguments...]
; /P  passive: progress only, no questions    /S  silent (NSIS's own)
; /UPDATE  an update: the existing folder, no questions
; /R  start the program again when done, with the arguments after /ARGS
; Defined by the build: VERSION, BINARY_DIR, OUTFILE, ICON, MAIN_PROGRAM and,
; when the window is built, WITH_WINDOW. A 64-bit installer for a 64-bit program
; (and for 64-bit-only Wine).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "Keyloom"
!define PUBLISHER "LUMOX"
!define APP_KEY "Software\${PRODUCT}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include StrFunc.nsh
${StrStr}

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${APP_KEY}" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} 安装程序"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

Var Passive
Var Update
Var Restart
Var ProgramArgs

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenNoQuestions
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
  ${GetParameters} $R0
  ; Everything after /ARGS belongs to the program, already quoted by the
  ; updater; only what comes before it are this installer's switches.
  ${StrStr} $R1 $R0 "/ARGS"
  ${If} $R1 != ""
    StrLen $R2 $R0
    StrLen $R3 $R1
    IntOp $R2 $R2 - $R3
    StrCpy $R0 $R0 $R2
    StrCpy $ProgramArgs $R1 "" 5
    ${If} $ProgramArgs != ""
      StrCpy $R4 $ProgramArgs 1
      ${If} $R4 == " "
        StrCpy $ProgramArgs $ProgramArgs "" 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  StrCpy $R0 " $R0 "
  ${StrStr} $R1 $R0 " /P "
  ${If} $R1 != ""
    StrCpy $Passive 1
  ${EndIf}
  ${StrStr} $R1 $R0 " /UPDATE "
  ${If} $R1 != ""
    StrCpy $Update 1
  ${EndIf}
  ${StrStr} $R1 $R0 " /R "
  ${If} $R1 != ""
    StrCpy $Restart 1
  ${EndIf}
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipWhenNoQuestions
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

; The program that started an update ends right after starting this
; installer; its files can be replaced once it has gone.
!macro ReplaceableFile name
  StrCpy $R9 0
  ${DoWhile} ${FileExists} "$INSTDIR\${name}"
    ClearErrors
    Delete "$INSTDIR\${name}"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    IntOp $R9 $R9 + 1
    ${If} $R9 >= 50
      ${Break}
    ${EndIf}
    Sleep 200
  ${Loop}
  File "${BINARY_DIR}/${name}"
!macroend

Section "${PRODUCT}"
  SetOutPath "$INSTDIR"
  !insertmacro ReplaceableFile "keyloom-cli.exe"
  !insertmacro ReplaceableFile "keyloom-cli-update.exe"
  !insertmacro ReplaceableFile "keyloom-cli-check.exe"
  !insertmacro ReplaceableFile "keyloom-cli-ask.exe"
  !ifdef WITH_WINDOW
    !insertmacro ReplaceableFile "keyloom.exe"
  !endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${MAIN_PROGRAM}"

  WriteRegStr HKCU "${APP_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${MAIN_PROGRAM}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The window needs Microsoft's WebView2 runtime, which this installer cannot
; bring along or download: a first installation without one says where it
; comes from (the runtime's own updater records its version as "pv").
!ifdef WITH_WINDOW
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
Function TellWhereTheRuntimeIs
  SetRegView 32
  ReadRegStr $R0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${If} $R0 == ""
  ${OrIf} $R0 == "0.0.0.0"
    ReadRegStr $R0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  SetRegView lastused
  ${If} $R0 == ""
  ${OrIf} $R0 == "0.0.0.0"
    MessageBox MB_OK|MB_ICONINFORMATION "Keyloom 的窗口需要 Microsoft Edge WebView2 运行时，这台电脑上还没有安装。$\r$\n$\r$\n请打开 Microsoft 的 “WebView2 Runtime” 下载页面，下载并安装 Evergreen 版本：$\r$\nhttps://developer.microsoft.com/microsoft-edge/webview2/$\r$\n$\r$\n命令行工具 keyloom-cli 不需要它。" /SD IDOK
  ${EndIf}
FunctionEnd
!endif

Function .onInstSuccess
  !ifdef WITH_WINDOW
    ${If} $Passive != 1
    ${AndIf} $Update != 1
      Call TellWhereTheRuntimeIs
    ${EndIf}
  !endif
  ${If} $Restart == 1
    Exec '"$INSTDIR\${MAIN_PROGRAM}" $ProgramArgs'
  ${EndIf}
FunctionEnd

; The user's OpenCode configuration and its backups are theirs: they stay.
Section "Uninstall"
  Delete "$INSTDIR\keyloom.exe"
  Delete "$INSTDIR\keyloom-cli.exe"
  Delete "$INSTDIR\keyloom-cli-update.exe"
  Delete "$INSTDIR\keyloom-cli-check.exe"
  Delete "$INSTDIR\keyloom-cli-ask.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${APP_KEY}"
SectionEnd
