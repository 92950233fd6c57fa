#!/usr/bin/env bash
# The phone page in headless Chromium against tolka-send, each sending to a fresh tolka-receiver
# on loopback, taking turns, median of RUNS runs: one 1 GiB file, and 1,000 photos of 100 KiB
# (random bytes named .jpg). The page is timed from picking the files to the last one saved,
# tolka-send from its start to its exit. The page's renderer memory is sampled over the big send.
source "$(dirname "$0")/common.sh"
RUNS=${RUNS:-3}
BIG_MIB=${BIG_MIB:-1024}
PHOTOS=${PHOTOS:-1000}
export TOLKA_RECEIVER_BINARY=$RECEIVER TOLKA_WEB_TMP=$WORK
[ -x /usr/bin/chromium ] || { echo "bench: web.sh needs /usr/bin/chromium" >&2; exit 1; }

random_file "$WORK/big.bin" "$BIG_MIB"
mkdir "$WORK/photos"
random_file "$WORK/photos.bin" $(((PHOTOS * 100 + 1023) / 1024))
(cd "$WORK/photos" && head -c $((PHOTOS * 100 * 1024)) ../photos.bin | split -b $((100 * 1024)) -a 4 -d --additional-suffix=.jpg - IMG_)
rm "$WORK/photos.bin"

# tolka-send to a receiver of its own, paired afresh: seconds from its start to its exit.
send_seconds() { # PATH...
  # The last receiver's output must not answer for this one's.
  rm -rf "$WORK/home" "$XDG_CONFIG_HOME/tolka-send" "$WORK/receiver.raw"
  PORT=
  start_receiver
  local start end
  start=$(now)
  "$SENDER" send "$@" 2>>"$WORK/send.log"
  end=$(now)
  stop_receiver
  elapsed "$start" "$end"
}

: >"$WORK/big.page" && : >"$WORK/big.send" && : >"$WORK/photos.page" && : >"$WORK/photos.send"
for run in $(seq "$RUNS"); do
  node "$BENCH_DIR/web_page.mjs" "$WORK/big.bin" >>"$WORK/big.page"
  send_seconds "$WORK/big.bin" >>"$WORK/big.send"
  node "$BENCH_DIR/web_page.mjs" "$WORK"/photos/*.jpg >>"$WORK/photos.page"
  send_seconds "$WORK/photos" >>"$WORK/photos.send"
  echo "web run $run: $BIG_MIB MiB page $(tail -1 "$WORK/big.page" | cut -d' ' -f1) s, tolka-send $(tail -1 "$WORK/big.send") s;" \
    "$PHOTOS photos page $(tail -1 "$WORK/photos.page" | cut -d' ' -f1) s, tolka-send $(tail -1 "$WORK/photos.send") s" >&2
done

size=$(stat -c %s "$WORK/big.bin")
page_big=$(cut -d' ' -f1 "$WORK/big.page" | median)
send_big=$(median <"$WORK/big.send")
page_photos=$(cut -d' ' -f1 "$WORK/photos.page" | median)
send_photos=$(median <"$WORK/photos.send")
big_page_mbps=$(mbps "$size" "$page_big")
big_send_mbps=$(mbps "$size" "$send_big")
photos_page_rate=$(awk -v c="$PHOTOS" -v t="$page_photos" 'BEGIN { printf "%.0f", c / t }')
photos_send_rate=$(awk -v c="$PHOTOS" -v t="$send_photos" 'BEGIN { printf "%.0f", c / t }')
peak_rss=$(cut -d' ' -f2 "$WORK/big.page" | sort -g | tail -1)
peak_heap=$(cut -d' ' -f3 "$WORK/big.page" | sort -g | tail -1)
idle_rss=$(cut -d' ' -f4 "$WORK/big.page" | median)
echo "| $BIG_MIB MiB file, phone page in headless Chromium vs tolka-send → tolka-receiver (MB/s, median of $RUNS) | $big_page_mbps | $big_send_mbps | $(ratio "$big_page_mbps" "$big_send_mbps") | ≥ 0.7 × tolka-send |"
echo "| $PHOTOS × 100 KiB photos, phone page in headless Chromium vs tolka-send → tolka-receiver (files/s, median of $RUNS) | $photos_page_rate | $photos_send_rate | $(ratio "$photos_page_rate" "$photos_send_rate") | ≥ 0.7 × tolka-send |"
echo "| phone page sending $BIG_MIB MiB: peak RSS of Chromium's renderer vs before the send (MiB, highest of $RUNS) | $peak_rss | $idle_rss | $(ratio "$peak_rss" "$idle_rss") | flat, no whole file held |"
echo "| phone page sending $BIG_MIB MiB: peak JS heap of the page (MiB, highest of $RUNS) | $peak_heap | | | flat |"
