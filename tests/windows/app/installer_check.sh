#!/usr/bin/env bash
# The installer under Wine: a silent install lands in %LOCALAPPDATA%\Programs\Tolka with its
# Start-menu entry, the installed program starts and shows its window, installing again over it
# (an upgrade) works, and the uninstaller removes the program but keeps what was received and
# the data folder.
#   installer_check.sh SETUP.exe
set -uo pipefail
if [ -z "${TOLKA_IN_NAMESPACE:-}" ]; then
  exec env TOLKA_IN_NAMESPACE=1 unshare --net -- "$0" "$@"
fi
ip link set lo up
setup=$1
. "$(dirname "$0")/wine_x11.sh"

home=$WINEPREFIX/drive_c/users/$user
installed=$home/AppData/Local/Programs/Tolka
menu="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tolka.lnk"

timeout 120 wine "$setup" /S || fail "the silent install failed"
for file in tolka_desktop.exe uninstall.exe data/app.dll data/plugins/platforms/qwindows.dll Qt6Widgets.dll; do
  [ -e "$installed/$file" ] || fail "$file is not installed in $installed"
done
[ -e "$menu" ] || fail "no Start-menu entry"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolka' /v UninstallString >/dev/null 2>&1 ||
  fail "the uninstaller is not registered"

wine "$installed/tolka_desktop.exe" >/dev/null 2>&1 &
desktop=$!
eventually 120 sh -c 'xdotool search --onlyvisible --name "^Tolka$" >/dev/null 2>&1' || fail "the installed program shows no window"
# A received file and the data folder, which neither an upgrade nor the uninstaller may touch.
mkdir -p "$home/Downloads/Tolka"
echo kept >"$home/Downloads/Tolka/received.txt"
[ -e "$home/AppData/Roaming/Tolka/Tolka/identity.json" ] || fail "the installed program made no data folder"
# Running, the program holds its files: the installer says so and stops.
timeout 60 wine "$setup" /S && fail "installing over the running program went on"
wineserver -k
wait $desktop 2>/dev/null

echo stale >"$installed/data/left-over.dll"
timeout 120 wine "$setup" /S || fail "installing over the older one failed"
[ -e "$installed/data/left-over.dll" ] && fail "the older version's files stayed"
[ -e "$installed/data/app.dll" ] || fail "the upgrade left no program"

timeout 120 wine "$installed/uninstall.exe" /S || fail "the uninstaller failed"
# NSIS's uninstaller runs from a copy of itself and returns at once.
eventually 60 sh -c "[ ! -e '$installed/tolka_desktop.exe' ]" || fail "the program is still installed"
eventually 20 sh -c "[ ! -e '$menu' ]" || fail "the Start-menu entry stayed"
[ "$(cat "$home/Downloads/Tolka/received.txt")" = kept ] || fail "the received file is gone"
[ -e "$home/AppData/Roaming/Tolka/Tolka/identity.json" ] || fail "the data folder is gone"
echo "installed silently, started, upgraded, uninstalled; received files and the data folder kept"
