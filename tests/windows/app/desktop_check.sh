#!/usr/bin/env bash
# The Windows program with its real application library under Wine, drawn by Wine's X11 driver
# on a private Xvfb, in a network namespace of its own: the window appears (a screenshot is
# written), a file sent by the Linux tolka-send arrives in the Downloads folder, a second start
# hands over and exits 0, and "Quit Tolka" in the tray menu ends the program with 0.
#   desktop_check.sh PROGRAM_FOLDER TOLKA_SEND TOLKA_RECEIVER SCREENSHOT_FOLDER
set -uo pipefail
if [ -z "${TOLKA_IN_NAMESPACE:-}" ]; then
  exec env TOLKA_IN_NAMESPACE=1 unshare --net -- "$0" "$@"
fi
ip link set lo up
program=$1/tolka_desktop.exe send=$2 receiver=$3 shots=$4
. "$(dirname "$0")/wine_x11.sh"
export XDG_CONFIG_HOME=$work/config

# The data folder the program names after its version information, and the Downloads folder.
data=$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Tolka/Tolka
downloads=$WINEPREFIX/drive_c/users/$user/Downloads
mkdir -p "$data"
# tolka-send pairs with the Linux receiver on that same data folder, answering at its console.
coproc RECEIVER { TOLKA_HOME=$data "$receiver" 2>&1; }
invitation=""
while read -r -t 20 line <&"${RECEIVER[0]}"; do
  case $line in *tolka://pair\?*) invitation=$(grep -o 'tolka://pair?[^ ]*' <<<"$line"); break ;; esac
done
[ -n "$invitation" ] || fail "the Linux receiver showed no invitation"
"$send" pair "$invitation" --name "Test phone" >"$work/pair.log" 2>&1 &
pairing=$!
while read -r -t 20 -d ']' line <&"${RECEIVER[0]}"; do
  case $line in *'[y/N'*) echo y >&"${RECEIVER[1]}"; break ;; esac
done
wait $pairing || fail "pairing: $(cat "$work/pair.log")"
echo quit >&"${RECEIVER[1]}"
wait "$RECEIVER_PID"

wine "$program" >"$work/desktop.out" 2>"$work/desktop.err" &
desktop=$!
eventually 120 sh -c 'xdotool search --onlyvisible --name "^Tolka$" >/dev/null 2>&1' || fail "no window"
sleep 3
mkdir -p "$shots"
import -window root "$shots/desktop-started.png" || fail "no screenshot"
[ -e "$data/identity.json" ] || fail "the data folder is not $data"

printf 'sent from the phone\n' >"$work/from-phone.txt"
"$send" send "$work/from-phone.txt" >"$work/send.log" 2>&1 || fail "send: $(cat "$work/send.log")"
eventually 20 test -e "$downloads/Tolka/from-phone.txt" || fail "the file did not arrive in $downloads/Tolka"
cmp -s "$work/from-phone.txt" "$downloads/Tolka/from-phone.txt" || fail "the file arrived changed"
sleep 2
import -window root "$shots/desktop-received.png" || fail "no screenshot"

timeout 60 wine "$program" >/dev/null 2>&1
status=$?
[ $status -eq 0 ] || fail "a second start exited with $status"
kill -0 $desktop 2>/dev/null || fail "the second start ended the first"

# "Quit Tolka", the last item of the tray icon's menu; Wine's own tray window holds the icon.
tray=$(xdotool search --onlyvisible --name "Wine System Tray" | head -1)
[ -n "$tray" ] || fail "no tray icon"
xdotool mousemove --window "$tray" 8 10 click 3
sleep 1.5
eval "$(xdotool getmouselocation --shell)"
xdotool mousemove $((X + 40)) $((Y + 149)) click 1
for _ in $(seq 40); do kill -0 $desktop 2>/dev/null || break; sleep 0.5; done
kill -0 $desktop 2>/dev/null && fail "Quit Tolka did not end the program"
wait $desktop
status=$?
[ $status -eq 0 ] || fail "the program exited with $status after Quit Tolka"
echo "window shown, file received, second start handed over, quit: screenshots in $shots"
