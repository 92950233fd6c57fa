#!/usr/bin/env bash
# tolka-receiver under strangers and under a flooding phone: peak memory while 256 unauthenticated
# connections trickle pairing bodies (and 250 near-1 MiB pairing bodies arrive at once), the time
# a paired phone's upload takes meanwhile against the same upload alone, and peak memory and disk
# under 700 manifests of 10,000 empty files from the paired phone.
source "$(dirname "$0")/common.sh"
ATTACK_SECONDS=${ATTACK_SECONDS:-40}
UPLOAD_MIB=${UPLOAD_MIB:-64}
MANIFESTS=${MANIFESTS:-700}
STRANGERS=$BENCH_DIR/hostile_clients.py

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
send_timed() { # FILE: seconds tolka-send took
  local start end
  start=$(now)
  "$SENDER" send "$1" >"$WORK/send.log" 2>&1 || { echo "bench: tolka-send failed" >&2; cat "$WORK/send.log" >&2; exit 1; }
  end=$(now)
  cmp -s "$1" "$SAVE_DIR/$(basename "$1")" || { echo "bench: $(basename "$1") did not arrive intact" >&2; exit 1; }
  rm -f "$SAVE_DIR"/upload*.bin
  elapsed "$start" "$end"
}

start_receiver
upload=$WORK/upload.bin
random_file "$upload" "$UPLOAD_MIB"
idle=$(rss_kib "$RECEIVER_PID")
alone=$(send_timed "$upload")

# 16 addresses holding 16 connections each, then 250 large bodies from one more address.
strangers=()
for n in $(seq 2 17); do
  python3 "$STRANGERS" slow "$PORT" "127.0.0.$n" 16 "$ATTACK_SECONDS" >"$WORK/slow.$n" &
  strangers+=($!)
done
sleep 3
python3 "$STRANGERS" big "$PORT" 127.0.0.30 250 >"$WORK/big" &
strangers+=($!)
attacked=$(send_timed "$upload")
wait "${strangers[@]}"
sleep 2
attack_peak=$(peak_rss_kib "$RECEIVER_PID")
attack_after=$(rss_kib "$RECEIVER_PID")
echo "strangers: $(cat "$WORK"/slow.* | tr '\n' ' ')· big: $(cat "$WORK/big")" >&2
stop_receiver
# The next start must not read this run's invitation while its own output starts.
rm -f "$WORK/receiver.raw" "$WORK/receiver.out"
start_receiver
python3 - "$WORK/manifest.json" <<'PY'
import json, sys
files = [{"id": f"f{i}", "name": f"file-{i:05d}.bin", "size": 0} for i in range(10000)]
open(sys.argv[1], "w").write(json.dumps({"files": files}))
PY
seq 1 "$MANIFESTS" | xargs -P 4 -I{} "${CURL[@]}" -X PUT "${AUTH[@]}" --data-binary "@$WORK/manifest.json" \
  -o /dev/null -w '%{http_code}\n' "https://127.0.0.1:$PORT/v1/transfers/flood-{}-$RANDOM" >"$WORK/flood" || true
flood_peak=$(peak_rss_kib "$RECEIVER_PID")
flood_after=$(rss_kib "$RECEIVER_PID")
flood_disk=$(du -sk "$SAVE_DIR/.tolka-partial" | cut -f1)
echo "flood answers: $(sort "$WORK/flood" | uniq -c | tr '\n' ' ')" >&2

echo "| tolka-receiver RSS under 256 strangers + 250 × 1 MiB pairing bodies (MiB: peak · after; idle $(mib "$idle")) | $(mib "$attack_peak") · $(mib "$attack_after") | | | |"
echo "| paired upload of $UPLOAD_MIB MiB by tolka-send during that attack vs alone (s) | $attacked | $alone | $(ratio "$attacked" "$alone") | |"
echo "| tolka-receiver RSS under $MANIFESTS manifests × 10000 empty files from one phone (MiB: peak · after) | $(mib "$flood_peak") · $(mib "$flood_after") | | | |"
echo "| hidden manifests left on disk by that flood (MiB) | $(mib "$flood_disk") | | | |"
