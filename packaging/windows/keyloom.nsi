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
; The program's own data (the web view's profile, the log) under
; %LOCALAPPDATA%, named by its identifier (src/config/build_settings.cc.in).
!define DATA_FOLDER "com.lumox.keyloom"
; The class of keyloom.exe's window: while one is open, its files are in use.
!define WINDOW_CLASS "KeyloomWindow"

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
  ; An update's program is ending by itself (ReplaceableFile waits for it).
  ${If} $Update != 1
    Call AskToCloseKeyloom
  ${EndIf}
FunctionEnd

; Asks the user to close a running Keyloom first; a silent run, or the user
; cancelling, ends here without touching anything.
!macro AskToCloseKeyloom un
Function ${un}AskToCloseKeyloom
  ${Do}
    FindWindow $R0 "${WINDOW_CLASS}"
    ${If} $R0 == 0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Keyloom 正在运行。$\r$\n$\r$\n请先关闭 Keyloom 的窗口，然后点“重试”。" /SD IDCANCEL IDRETRY +2
    Abort
  ${Loop}
FunctionEnd
!macroend
!insertmacro AskToCloseKeyloom ""
!insertmacro AskToCloseKeyloom "un."

Function un.onInit
  Call un.AskToCloseKeyloom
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
; comes from. The rules are the program's own (src/webview2/runtime_search-win32.cc):
; a folder named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER or the administrator's
; BrowserExecutableFolder policy is the administrator's choice; otherwise an
; installation counts per machine or per user while its updater's version
; "pv" is set and not 0.0.0.0 and its recorded folder holds the runtime.
!ifdef WITH_WINDOW
!define WEBVIEW2_GUID "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_POLICY "Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder"
!macro FindPolicy root
  ${If} $R9 == ""
    ReadRegStr $R9 ${root} "${WEBVIEW2_POLICY}" "${MAIN_PROGRAM}"
  ${EndIf}
  ${If} $R9 == ""
    ReadRegStr $R9 ${root} "${WEBVIEW2_POLICY}" "*"
  ${EndIf}
!macroend
!macro FindInstalled root path
  ${If} $R9 == ""
    ReadRegStr $R0 ${root} "${path}\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_GUID}" "pv"
    ReadRegStr $R1 ${root} "${path}\Microsoft\EdgeUpdate\ClientState\${WEBVIEW2_GUID}" "EBWebView"
    ${If} $R0 != ""
    ${AndIf} $R0 != "0.0.0.0"
    ${AndIf} ${FileExists} "$R1\EBWebView\x64\EmbeddedBrowserWebView.dll"
      StrCpy $R9 $R1
    ${EndIf}
  ${EndIf}
!macroend
Function TellWhereTheRuntimeIs
  ClearErrors
  ReadEnvStr $R9 WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
  ${If} ${Errors}
    StrCpy $R9 ""
    !insertmacro FindPolicy HKLM
    !insertmacro FindPolicy HKCU
  ${EndIf}
  SetRegView 32
  !insertmacro FindInstalled HKLM "SOFTWARE"
  !insertmacro FindInstalled HKCU "Software"
  SetRegView lastused
  ${If} $R9 == ""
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
; The program's own data folder goes.
Section "Uninstall"
  RMDir /r "$LOCALAPPDATA\${DATA_FOLDER}"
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
