#!/usr/bin/env bash
# Runs the end-to-end test program with a Windows program under Wine in place of its Linux twin,
# in a Wine prefix of its own: a case that kills the program, and the clean-up at the end, touch
# only what this run started. Exits 77 (skipped) when Wine cannot start here.
#   e2e_under_wine.sh TEST_PROGRAM [ARGUMENTS...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d /tmp/tolka-wine-e2e.XXXXXX)
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null; rm -rf "$prefix"' EXIT
trap 'exit 1' INT TERM
if ! "$here/wine_prefix.sh" "$prefix"; then
  echo "Skipped: Wine cannot start here: $(cat "$prefix/.tolka-failed")"
  exit 77
fi
# One Wine server for the whole run, rather than one per program a case starts, and Wine's own
# services started now: started by a program under test they would hold its output open, and
# the test would never see it end.
WINEPREFIX=$prefix WINEDEBUG=-all wineserver -p </dev/null >/dev/null 2>&1
WINEPREFIX=$prefix WINEDEBUG=-all wine cmd /c exit </dev/null >/dev/null 2>&1
TOLKA_WINE_PREFIX=$prefix "$@"
