; kxapp's installer: Program Files, a Start-menu entry, an uninstaller.
; makensis -DVERSION=1.0 -DSTAGE=dir -DOUTFILE=setup.exe kxapp.nsi
; 64-bit stubs: the 32-bit default does not run where only 64-bit Windows
; programs can (a 64-bit-only Wine, say).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define APP "KoRAX Net Application"
!define UNINST "Software\Microsoft\Windows\CurrentVersion\Uninstall\kxapp"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\kxapp"
RequestExecutionLevel admin
ShowInstDetails nevershow

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "kxapp"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The program starts in the user's own Documents folder, where it writes
  ; KXNET.APP; the pictures come from beside it.
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\kxapp.exe" "--in-documents" "$INSTDIR\kxapp.exe" 0
  CreateShortcut "$SMPROGRAMS\${APP}\Uninstall.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINST}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINST}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST}" "Publisher" "The kxapp developers"
  WriteRegStr HKLM "${UNINST}" "DisplayIcon" "$INSTDIR\kxapp.exe"
  WriteRegStr HKLM "${UNINST}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}\Uninstall.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  ; Only what the installer put there; an application a user saved stays
  ; in their Documents.
  !include "${STAGE}\..\uninstall-list.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINST}"
SectionEnd
