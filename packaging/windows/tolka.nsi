; Tolka's installer: for the current user, without elevation, into %LOCALAPPDATA%\Programs\Tolka.
; makensis -DSOURCE=<the program's folder> -DOUTFILE=<setup.exe> -DVERSION=<a.b.c.d> tolka.nsi
; 64-bit, so that a 64-bit-only Wine runs it too, and it matches the program.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolka"
; The running program's window, found by its class, holds its files open.
!define WINDOW_CLASS "TOLKA_DESKTOP_WINDOW"

Name "Tolka"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tolka"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Tolka"
VIAddVersionKey "CompanyName" "Tolka"
VIAddVersionKey "FileDescription" "Tolka Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!macro RefuseWhileRunning
  FindWindow $0 "${WINDOW_CLASS}" ""
  IntCmp $0 0 +3
    MessageBox MB_OK|MB_ICONSTOP "Tolka is running. Choose “Quit Tolka” in its tray menu, then try again." /SD IDOK
    Abort
!macroend

; Only the program's own files: what phones sent and the data folder live elsewhere.
!macro RemoveProgramFiles
  RMDir /r "$INSTDIR\data"
  Delete "$INSTDIR\tolka_desktop.exe"
  Delete "$INSTDIR\*.dll"
!macroend

Function .onInit
  SetShellVarContext current
  !insertmacro RefuseWhileRunning
FunctionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro RefuseWhileRunning
FunctionEnd

Section "Tolka"
  ; An older version's files go first, so none of them is left beside the new ones.
  !insertmacro RemoveProgramFiles
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Tolka.lnk" "$INSTDIR\tolka_desktop.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tolka"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tolka"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tolka_desktop.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Tolka.lnk"
  !insertmacro RemoveProgramFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Starting with Windows would otherwise name a program that is gone.
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Tolka"
SectionEnd
