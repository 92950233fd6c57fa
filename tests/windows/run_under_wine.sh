#!/usr/bin/env bash
# Runs a Windows test program under Wine, in the prefix named by TOLKA_WINE_PREFIX (being made
# in the background by ./dev test) or, without one, in a fresh prefix of its own. Exits 77
# (skipped) when Wine cannot start here.
#   run_under_wine.sh PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
own_prefix=""
if [ -z "${TOLKA_WINE_PREFIX:-}" ]; then
  own_prefix=$(mktemp -d /tmp/tolka-wine.XXXXXX)
  trap 'WINEPREFIX=$own_prefix wineserver -k 2>/dev/null; rm -rf "$own_prefix"' EXIT
  "$here/wine_prefix.sh" "$own_prefix"
  TOLKA_WINE_PREFIX=$own_prefix
fi
prefix=$TOLKA_WINE_PREFIX

# Wine's first start takes a while; it was begun before the build.
for _ in $(seq 600); do
  [ -e "$prefix/.tolka-ready" ] || [ -e "$prefix/.tolka-failed" ] && break
  sleep 0.5
done
if [ -e "$prefix/.tolka-failed" ]; then
  echo "Skipped: Wine cannot start here: $(cat "$prefix/.tolka-failed")"
  exit 77
fi
if [ ! -e "$prefix/.tolka-ready" ]; then
  echo "Wine's first start in $prefix did not finish within 5 minutes"
  exit 1
fi

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine prints its own notes on standard error (a missing 32-bit Wine among them); the test's
# verdict is its exit code and its output.
wine "$@"
