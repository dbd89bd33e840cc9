; The Windows installer of Quorvel1.0, built on Debian with makensis by
; packaging/windows/CMakeLists.txt:
;
;   makensis -DSTAGE=<folder> -DOUTFILE=<setup.exe> -DVERSION=1.0.0.0 -DICON=<quorvel.ico> quorvel.nsi
;
; STAGE holds what is installed: quorvel.exe, quorvelctl.exe, JiaH.dll (the
; engine the window program carries, beside it so that the program's folder
; answers first) and README.txt.
;
; Per machine, into Program Files (a 32-bit program: on 64-bit Windows that
; is "Program Files (x86)", and its view of the registry and the system
; folder is the 32-bit one, the same view the program has). /S installs and
; uninstalls without a window. The uninstaller removes what the installer
; and the program wrote (the program's files, the Start-menu entry, the Run
; values "Quorvel1.0" under HKLM and HKCU, the engine and the skin file the
; program put into the system folder and into the current user's per-user
; folder) and keeps the user's skin settings unless asked: the page's
; check box, or /PURGE on the command line.

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!macro Required name
  !ifndef ${name}
    !error "define ${name} (see the head of this file)"
  !endif
!macroend
!insertmacro Required STAGE
!insertmacro Required OUTFILE
!insertmacro Required VERSION
!insertmacro Required ICON

!define PRODUCT "Quorvel1.0"
!define PUBLISHER "Veldrin"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "software\microsoft\windows\CurrentVersion\Run"
!define SETTINGS_KEY "Software\Microsoft\VUruvi"
!define WINDOW_CLASS "QuorvelMainWindow"
; Tenths of a second the uninstaller waits for a running program to end.
!define CLOSE_DEADLINE 100

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "© ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

; No "run it now" on the last page: started from here the program would
; run with the installer's raised rights, which it must never have.
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString SETTINGS_SECTION ${LANG_SIMPCHINESE} "同时删除我的皮肤设置"
LangString SETTINGS_SECTION ${LANG_ENGLISH} "Also remove my skin settings"
LangString UNINSTALL_LINK ${LANG_SIMPCHINESE} "卸载 ${PRODUCT}"
LangString UNINSTALL_LINK ${LANG_ENGLISH} "Uninstall ${PRODUCT}"
LangString STILL_RUNNING ${LANG_SIMPCHINESE} "${PRODUCT} 仍在运行，请先退出它。"
LangString STILL_RUNNING ${LANG_ENGLISH} "${PRODUCT} is still running; end it first."

; ---- the running program -------------------------------------------------

; Asks each running copy of the program in this session to end, as closing
; its window does (the program then ends in order), and waits for its
; window to go, up to the deadline. $0 is 0 when none is left.
!macro CloseRunningProgram un
Function ${un}CloseRunningProgram
  Push $1
  StrCpy $1 0
  ${Do}
    FindWindow $0 "${WINDOW_CLASS}" ""
    ${If} $0 = 0
    ${OrIf} $1 >= ${CLOSE_DEADLINE}
      ${Break}
    ${EndIf}
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=1000
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
  Pop $1
FunctionEnd
!macroend
!insertmacro CloseRunningProgram ""
!insertmacro CloseRunningProgram "un."

; Deletes a file the program may still hold for a moment after its window
; went: tried again until it is gone, up to the deadline.
!macro DeleteWhenFree un
Function ${un}DeleteWhenFree
  Exch $0
  Push $1
  StrCpy $1 0
  ${Do}
    ClearErrors
    Delete "$0"
    ${IfNot} ${FileExists} "$0"
    ${OrIf} $1 >= ${CLOSE_DEADLINE}
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DeleteWhenFree ""
!insertmacro DeleteWhenFree "un."

; ---- install --------------------------------------------------------------

Section "-${PRODUCT}" SecProgram
  SetShellVarContext all
  Call CloseRunningProgram
  ${If} $0 <> 0
    MessageBox MB_ICONSTOP "$(STILL_RUNNING)" /SD IDOK
    Abort
  ${EndIf}
  Push "$INSTDIR\quorvel.exe"
  Call DeleteWhenFree

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${STAGE}\quorvel.exe"
  File "${STAGE}\quorvelctl.exe"
  File "${STAGE}\JiaH.dll"
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\quorvel.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\$(UNINSTALL_LINK).lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; ---- uninstall ------------------------------------------------------------

; $R2 is "same" when the files $R0 and $R1 hold the same bytes, else
; "different" (a file that cannot be read is different).
Function un.SameBytes
  StrCpy $R2 "different"
  ClearErrors
  FileOpen $R3 "$R0" r
  ${If} ${Errors}
    Return
  ${EndIf}
  FileOpen $R4 "$R1" r
  ${If} ${Errors}
    FileClose $R3
    Return
  ${EndIf}
  FileSeek $R3 0 END $R5
  FileSeek $R4 0 END $R6
  ${If} $R5 = $R6
    FileSeek $R3 0 SET
    FileSeek $R4 0 SET
    System::Alloc 65536
    Pop $R7
    System::Alloc 65536
    Pop $R8
    ${Do}
      System::Call "kernel32::ReadFile(p R3, p R7, i 65536, *i .R5, p 0) i"
      System::Call "kernel32::ReadFile(p R4, p R8, i 65536, *i .R6, p 0) i"
      ${If} $R5 <> $R6
        ${Break}
      ${EndIf}
      ${If} $R5 = 0
        StrCpy $R2 "same"
        ${Break}
      ${EndIf}
      System::Call "ntdll::RtlCompareMemory(p R7, p R8, i R5) i .R9"
      ${If} $R9 <> $R5
        ${Break}
      ${EndIf}
    ${Loop}
    System::Free $R7
    System::Free $R8
  ${EndIf}
  FileClose $R3
  FileClose $R4
FunctionEnd

; The engine and the skin file in one folder the program writes: the skin
; file always (the program writes it at every start), the engine only where
; it is ours, the bytes installed beside the program (the program never
; replaces an engine it finds there, so one of another make stays).
Function un.RemoveWrittenFiles
  Exch $0
  Delete "$0\skinh.she"
  StrCpy $R0 "$0\JiaH.dll"
  StrCpy $R1 "$INSTDIR\JiaH.dll"
  Call un.SameBytes
  ${If} $R2 == "same"
    Delete "$0\JiaH.dll"
  ${EndIf}
  Pop $0
FunctionEnd

Section "-un.Program" SecUnProgram
  SetShellVarContext all
  Call un.CloseRunningProgram
  ${If} $0 <> 0
    MessageBox MB_ICONSTOP "$(STILL_RUNNING)" /SD IDOK
    Abort
  ${EndIf}

  ; What the program wrote, while its own engine is still there to compare.
  Push "$SYSDIR"
  Call un.RemoveWrittenFiles
  SetShellVarContext current
  ; The per-user folder is the program's own: whatever engine is in it, the
  ; program wrote it there.
  Delete "$LOCALAPPDATA\${PRODUCT}\system32\skinh.she"
  Delete "$LOCALAPPDATA\${PRODUCT}\system32\JiaH.dll"
  RMDir "$LOCALAPPDATA\${PRODUCT}\system32"
  RMDir "$LOCALAPPDATA\${PRODUCT}"
  SetShellVarContext all

  DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"

  Push "$INSTDIR\quorvel.exe"
  Call un.DeleteWhenFree
  Delete "$INSTDIR\quorvelctl.exe"
  Delete "$INSTDIR\JiaH.dll"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  ; Both languages' names: the installer may have run in the other.
  Delete "$SMPROGRAMS\${PRODUCT}\卸载 ${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.$(SETTINGS_SECTION)" SecUnSettings
  DeleteRegKey HKCU "${SETTINGS_KEY}"
SectionEnd

Function un.onInit
  ; /PURGE: the skin settings go too, as with the page's check box.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecUnSettings}
  ${EndIf}
FunctionEnd
