#!/usr/bin/env bash
# Peak resident memory of tolka-receiver (and of tolka-send) during a 4 GiB upload. The source is
# a sparse file: what is measured is the receiver's buffering, not the content.
source "$(dirname "$0")/common.sh"
SIZE_MIB=${SIZE_MIB:-4096}

start_receiver
source=$WORK/big.bin
truncate -s "${SIZE_MIB}M" "$source"
size=$(stat -c %s "$source")
sum=$(sha256_of "$source")
idle=$(peak_rss_kib "$RECEIVER_PID")

id=$(announce big.bin "$size")
curl_upload_mbps "$source" "https://127.0.0.1:$PORT/v1/transfers/$id/files/1?offset=0" \
  "${AUTH[@]}" >/dev/null
complete "$id" "$sum"
rm -f "$SAVE_DIR"/big*.bin
after_curl=$(peak_rss_kib "$RECEIVER_PID")

"$SENDER" send "$source" 2>/dev/null &
sender=$!
sender_peak=0
while kill -0 "$sender" 2>/dev/null; do
  sample=$(peak_rss_kib "$sender" 2>/dev/null || echo 0)
  [ "${sample:-0}" -gt "$sender_peak" ] && sender_peak=$sample
  sleep 0.1
done
wait "$sender"
rm -f "$SAVE_DIR"/big*.bin
after_send=$(peak_rss_kib "$RECEIVER_PID")

echo "memory: receiver peak $(mib "$idle") MiB idle, $(mib "$after_curl") MiB after curl, $(mib "$after_send") MiB after tolka-send; tolka-send peak $(mib "$sender_peak") MiB" >&2
echo "| peak RSS of tolka-receiver, $SIZE_MIB MiB upload by curl then by tolka-send (MiB; idle $(mib "$idle")) | $(mib "$after_send") | | | ≤ 64 |"
echo "| peak RSS of tolka-send sending $SIZE_MIB MiB (MiB) | $(mib "$sender_peak") | | | |"
