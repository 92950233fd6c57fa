#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows tests: Wine's first start (slow), and the null
# display driver, so windows exist without an X server, and the user's folders inside it
# (user_folders.sh). Leaves PREFIX/.tolka-ready, or PREFIX/.tolka-failed
# holding the reason.
#   wine_prefix.sh PREFIX
set -uo pipefail
prefix=$1
source "$(dirname "$0")/user_folders.sh"
mkdir -p "$prefix"
log=$prefix/.tolka-setup.log
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fail() {
  echo "$1 (see $log)" > "$prefix/.tolka-failed"
  exit 1
}
command -v wine >/dev/null || fail "Wine is not installed"
wineboot --init >"$log" 2>&1 || fail "Wine's first start failed"
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$log" 2>&1 || fail "Wine's registry cannot be written"
wineserver -w >>"$log" 2>&1
own_user_folders "$prefix" || fail "Wine's links to the user's folders cannot be replaced"
touch "$prefix/.tolka-ready"
