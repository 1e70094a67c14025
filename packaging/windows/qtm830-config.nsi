; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer of qtm830-config, made by scripts/windows with makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=x.y.z -DSTAGE=<folder of the programs>
;            -DUNINSTALL_LIST=<its files as Delete lines> -DICON=<.ico>
;            -DOUTFILE=<setup.exe> qtm830-config.nsi
; It installs the folder scripts/windows stages (the programs, Qt's and the
; runtime's DLLs, the licences) for all users, with Start-menu entries for the
; window in Chinese and in English, and an uninstaller listed in Windows' list
; of installed programs.
; A 64-bit installer, as the programs are (and so that Wine's wine64 runs it).
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"

!define APPNAME "qtm830-config"
!define DISPLAYNAME "QTM830 Config"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APPNAME}"

Name "${DISPLAYNAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${DISPLAYNAME}"
InstallDirRegKey HKLM "Software\${APPNAME}" "InstallDir"
RequestExecutionLevel admin
ManifestDPIAware true

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${DISPLAYNAME}"
VIAddVersionKey /LANG=0 "FileDescription" "${DISPLAYNAME} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_LANGDLL_ALLLANGUAGES

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\qtm830-config.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString LinkChinese ${LANG_SIMPCHINESE} "QTM830 配置工具 (中文)"
LangString LinkChinese ${LANG_ENGLISH} "QTM830 配置工具 (中文)"
LangString LinkEnglish ${LANG_SIMPCHINESE} "QTM830 Config (English)"
LangString LinkEnglish ${LANG_ENGLISH} "QTM830 Config (English)"
LangString LinkUninstall ${LANG_SIMPCHINESE} "卸载 QTM830 配置工具"
LangString LinkUninstall ${LANG_ENGLISH} "Uninstall QTM830 Config"

Function .onInit
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Function un.onInit
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Section "Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${DISPLAYNAME}"
  CreateShortcut "$SMPROGRAMS\${DISPLAYNAME}\$(LinkChinese).lnk" "$INSTDIR\qtm830-config.exe" "--lang zh" "$INSTDIR\qtm830-config.exe" 0
  CreateShortcut "$SMPROGRAMS\${DISPLAYNAME}\$(LinkEnglish).lnk" "$INSTDIR\qtm830-config.exe" "--lang en" "$INSTDIR\qtm830-config.exe" 0
  CreateShortcut "$SMPROGRAMS\${DISPLAYNAME}\$(LinkUninstall).lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "Software\${APPNAME}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${DISPLAYNAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qtm830-config.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer put there, by name, and the folders only when
; they are then empty: nothing a user saved beside the programs is lost. The
; settings in the registry (HKEY_CURRENT_USER\Software\qtm830-config) stay.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${DISPLAYNAME}\*.lnk"
  RMDir "$SMPROGRAMS\${DISPLAYNAME}"
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\${APPNAME}"
SectionEnd
