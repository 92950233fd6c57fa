#!/usr/bin/env bash
# The desktop program on Xvfb under a window manager (openbox) with a tray host (trayer): time
# from choosing "Quit Tolka" in the tray menu to the end of the process, median of RUNS, once on
# loopback and once with the network check running. The save folder holds PHOTOS large photos and
# the user quits SETTLE seconds after the window shows, while their thumbnails are still queued.
source "$(dirname "$0")/common.sh"
DESKTOP=$BUILD_DIR/app/tolka_desktop
RUNS=${RUNS:-5}
SETTLE=${SETTLE:-0.3}
for program in "$DESKTOP" Xvfb openbox trayer xdotool dbus-daemon; do
  command -v "$program" >/dev/null || { echo "bench: $program is missing" >&2; exit 1; }
done

start_xvfb
exec 5< <(dbus-daemon --session --nofork --print-address=1 --print-pid=1 2>/dev/null)
read -r DBUS_SESSION_BUS_ADDRESS <&5
read -r BUS_PID <&5
export DBUS_SESSION_BUS_ADDRESS
openbox >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
trayer --edge top --align right --widthtype pixel --width 64 --heighttype pixel --height 32 >"$WORK/trayer.log" 2>&1 &
TRAYER_PID=$!
trap 'kill "$TRAYER_PID" "$WM_PID" "$BUS_PID" "$XVFB_PID" 2>/dev/null; stop_all' EXIT
xdotool search --sync --class trayer >/dev/null
export TOLKA_HOME=$WORK/home
mkdir -p "$TOLKA_HOME"
# The first-run page is passed: the service starts at once.
echo '{"firewallExplained": true, "guideSeen": true}' >"$TOLKA_HOME/settings.json"

# 12-megapixel photos as PNG: each thumbnail takes a while to make.
PHOTOS=${PHOTOS:-60}
if [ "$PHOTOS" -gt 0 ]; then
  mkdir -p "$TOLKA_HOME/Tolka"
  /usr/bin/python3 -c 'import sys; from PIL import Image; Image.radial_gradient("L").resize((4000, 3000)).convert("RGB").save(sys.argv[1])' \
    "$WORK/photo.png"
  for index in $(seq "$PHOTOS"); do cp "$WORK/photo.png" "$TOLKA_HOME/Tolka/IMG_$index.png"; done
fi
export XDG_CACHE_HOME=$WORK/cache

elapsed_ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'; }

# The program's icon inside the tray: its one small window.
tray_icon() {
  local window
  for _ in $(seq 100); do
    for window in $(xdotool search --onlyvisible --classname tolka_desktop); do
      eval "$(xdotool getwindowgeometry --shell "$window")"
      [ "$WIDTH" -le 64 ] && { echo "$window"; return; }
    done
    sleep 0.1
  done
  echo "bench: no tray icon" >&2
  exit 1
}

# Milliseconds from "Quit Tolka" to the end of the process.
quit_time() {
  local pid icon start end
  rm -rf "$XDG_CACHE_HOME"
  "$DESKTOP" 2>>"$WORK/desktop.err" &
  pid=$!
  xdotool search --sync --onlyvisible --name '^Tolka$' >/dev/null
  icon=$(tray_icon)
  # The service listens within this time; most thumbnails wait.
  sleep "$SETTLE"
  xdotool mousemove --window "$icon" 8 8 click 3
  sleep 0.7
  xdotool key Up
  start=$(now)
  xdotool key Return
  wait "$pid" 2>/dev/null || true
  end=$(now)
  elapsed_ms "$start" "$end"
}

for loopback in 1 0; do
  export TOLKA_LOOPBACK=$loopback
  times=$(for _ in $(seq "$RUNS"); do quit_time; done)
  echo "quit, TOLKA_LOOPBACK=$loopback:" $times >&2
  echo "| \"Quit Tolka\" to the end of tolka_desktop under openbox, TOLKA_LOOPBACK=$loopback (ms, median of $RUNS, $PHOTOS photos) | $(median <<<"$times") | | | |"
done
