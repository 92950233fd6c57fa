#!/usr/bin/env bash
# The desktop program on Xvfb: time from start to its window on screen beside tolka-receiver's
# time to its ready line, and its peak memory with a save folder of COUNT files beside the
# receiver's with the same folder.
source "$(dirname "$0")/common.sh"
DESKTOP=$BUILD_DIR/app/tolka_desktop
RUNS=${RUNS:-5}
COUNT=${COUNT:-100000}
for program in "$DESKTOP" Xvfb xdotool; do
  command -v "$program" >/dev/null || { echo "bench: $program is missing" >&2; exit 1; }
done

start_xvfb
trap 'kill "$XVFB_PID" 2>/dev/null; stop_all' EXIT
export TOLKA_HOME=$WORK/home
mkdir -p "$TOLKA_HOME"

elapsed_ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'; }

# Milliseconds from start to the window being mapped and shown.
window_time() {
  local start end pid
  start=$(now)
  "$DESKTOP" 2>>"$WORK/desktop.err" &
  pid=$!
  xdotool search --sync --onlyvisible --name '^Tolka$' >/dev/null
  end=$(now)
  kill "$pid" && wait "$pid" 2>/dev/null || true
  elapsed_ms "$start" "$end"
}

# Milliseconds from start to the receiver's ready line.
ready_time() {
  local start end pid
  start=$(now)
  "$RECEIVER" </dev/null >"$WORK/receiver.out" 2>&1 &
  pid=$!
  wait_for "$WORK/receiver.out" "Tolka is receiving" 30
  end=$(now)
  kill "$pid" && wait "$pid" 2>/dev/null || true
  elapsed_ms "$start" "$end"
}

# The first run makes the identity; it is left out of the figures.
ready_time >/dev/null
desktop=$(for _ in $(seq "$RUNS"); do window_time; done | median)
receiver=$(for _ in $(seq "$RUNS"); do ready_time; done | median)
echo "start: desktop window $desktop ms; receiver ready $receiver ms" >&2
echo "| start to the window on screen: tolka_desktop vs tolka-receiver to its ready line (ms, median of $RUNS) | $desktop | $receiver | $(ratio "$desktop" "$receiver") | |"

# Peak memory with COUNT received files, once the library has listed them.
mkdir -p "$TOLKA_HOME/Tolka"
(cd "$TOLKA_HOME/Tolka" && seq -f 'IMG_%06g.jpg' "$COUNT" | xargs touch)
peak_rss() { # PID: VmHWM in MiB after the count of open files has settled
  sleep 4
  mib "$(peak_rss_kib "$1")"
}
"$DESKTOP" 2>>"$WORK/desktop.err" &
pid=$!
xdotool search --sync --onlyvisible --name '^Tolka$' >/dev/null
desktop_rss=$(peak_rss "$pid")
kill "$pid" && wait "$pid" 2>/dev/null || true
"$RECEIVER" </dev/null >"$WORK/receiver.out" 2>&1 &
pid=$!
wait_for "$WORK/receiver.out" "Tolka is receiving" 30
receiver_rss=$(peak_rss "$pid")
kill "$pid" && wait "$pid" 2>/dev/null || true
echo "memory: desktop $desktop_rss MiB; receiver $receiver_rss MiB with $COUNT files" >&2
echo "| peak RSS with $COUNT received files: tolka_desktop vs tolka-receiver (MiB) | $desktop_rss | $receiver_rss | $(ratio "$desktop_rss" "$receiver_rss") | ≤ 250 MiB |"
