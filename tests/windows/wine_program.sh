#!/usr/bin/env bash
# Stands in for a Linux program in the end-to-end tests: runs the Windows program
# TOLKA_WINE_PROGRAM under Wine in the prefix TOLKA_WINE_PREFIX. Wine becomes this very process,
# so a signal the test sends reaches the Windows program itself.
#   wine_program.sh [ARGUMENTS...]
set -euo pipefail
export WINEPREFIX=$TOLKA_WINE_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# tolka-send keeps its pairing where the test says, in XDG_CONFIG_HOME. Wine sets APPDATA from
# the prefix's registry, whatever the environment holds, so the folder is written there, once
# per folder.
if [ -n "${XDG_CONFIG_HOME:-}" ]; then
  appdata="Z:${XDG_CONFIG_HOME//\//\\}"
  stamp=$WINEPREFIX/.tolka-appdata
  if [ "$(cat "$stamp" 2>/dev/null)" != "$appdata" ]; then
    wine reg add 'HKCU\Volatile Environment' /v APPDATA /d "$appdata" /f </dev/null >/dev/null 2>&1
    printf '%s' "$appdata" > "$stamp"
  fi
fi
exec wine "$TOLKA_WINE_PROGRAM" "$@"
