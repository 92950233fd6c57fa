# Sourced by the checks: a fresh Wine prefix with Wine's X11 driver (the tests' usual prefix
# forces the null one, which draws nothing) on a private Xvfb; everything goes at exit.
# Sets work, WINEPREFIX, DISPLAY; gives fail and eventually.
for tool in wine Xvfb xdotool import; do
  command -v $tool >/dev/null || { echo "Skipped: $tool is missing"; exit 77; }
done
work=$(mktemp -d /tmp/tolka-windows-check.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TOLKA_LOOPBACK=1
cleanup() {
  wineserver -k 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; [ -e "$work/desktop.err" ] && tail -20 "$work/desktop.err"; exit 1; }
# Waits up to $1 half-seconds for the command after it to succeed.
eventually() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.5; done
  return 1
}
wineboot --init >"$work/wineboot.log" 2>&1 || { echo "Skipped: Wine cannot start here"; exit 77; }
wineserver -w
source "$(dirname "${BASH_SOURCE[0]}")/../user_folders.sh"
own_user_folders "$WINEPREFIX" || fail "Wine's links to the user's folders cannot be replaced"
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
eventually 40 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")
user=$(whoami)
