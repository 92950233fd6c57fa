#!/usr/bin/env bash
# tolka-receiver under strangers and under a flooding phone: peak memory while 256 unauthenticated
# connections trickle pairing bodies (and 250 near-1 MiB pairing bodies arrive at once), the time
# a paired phone's upload takes meanwhile against the same upload alone, and peak memory and disk
# under 700 manifests of 10,000 empty files from the paired phone. Then a second paired phone
# holding 300 uploads open after one byte (the connections it got, memory, and the first phone's
# upload meanwhile), and a churn of bare connections from 16 addresses against a phone that waits
# 300 ms between its handshake and each request (the share of its requests answered), each beside
# the same without the attack.
source "$(dirname "$0")/common.sh"
ATTACK_SECONDS=${ATTACK_SECONDS:-40}
UPLOAD_MIB=${UPLOAD_MIB:-64}
MANIFESTS=${MANIFESTS:-700}
HELD=${HELD:-300}
CHURN_SECONDS=${CHURN_SECONDS:-20}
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

# Pairs one more tolka-send, configured under $WORK/NAME, and exports its token for the clients.
pair_phone() { # NAME
  local config=$WORK/$1 before uri pairing
  before=$(wc -c <"$WORK/receiver.raw")
  echo pair >&3
  wait_until 30 "no new invitation" "$WORK/receiver.raw" invite_since "$before" >/dev/null
  uri=$(invite_since "$before")
  XDG_CONFIG_HOME=$config "$SENDER" pair "$uri" --name "$1" >/dev/null 2>&1 &
  pairing=$!
  wait_for "$WORK/receiver.raw" "Pair with \"$1\" (cli)? [y/N]"
  echo y >&3
  wait "$pairing"
  TOLKA_BENCH_TOKEN=$(sed -n 's/.*"token": "\([^"]*\)".*/\1/p' "$config/tolka-send/config.json")
  export TOLKA_BENCH_TOKEN
}
invite_since() { # OFFSET: the first invitation printed after that byte of the output
  local uri
  uri=$(tail -c +"$(($1 + 1))" "$WORK/receiver.raw" | grep -o 'tolka://pair?[^ ]*' | head -1)
  [ -n "$uri" ] && echo "$uri"
}
# Starts a client of MODE with COUNT connections from each of 127.0.0.2 to 127.0.0.17, writing
# to $WORK/MODE.N; sets CLIENTS to their process ids.
from_16_addresses() { # MODE COUNT SECONDS
  CLIENTS=()
  for n in $(seq 2 17); do
    python3 "$STRANGERS" "$1" "$PORT" "127.0.0.$n" "$2" "$3" >"$WORK/$1.$n" &
    CLIENTS+=($!)
  done
}
# "key=value ..." of a client's output: the value of key.
count_of() { sed -n "s/.*\b$2=\([0-9]*\).*/\1/p" "$1"; } # FILE KEY

start_receiver
upload=$WORK/upload.bin
random_file "$upload" "$UPLOAD_MIB"
idle=$(rss_kib "$RECEIVER_PID")
alone=$(send_timed "$upload")

# 16 addresses holding 16 connections each, then 250 large bodies from one more address.
from_16_addresses slow 16 "$ATTACK_SECONDS"
strangers=("${CLIENTS[@]}")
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

# One phone holding its uploads open after one byte, against the other phone's upload.
stop_receiver
rm -f "$WORK/receiver.raw" "$WORK/receiver.out"
start_receiver
pair_phone hog
hold_idle=$(rss_kib "$RECEIVER_PID")
hold_alone=$(send_timed "$upload")
python3 "$STRANGERS" hold "$PORT" 127.0.0.2 "$HELD" 60 >"$WORK/hold" &
holder=$!
wait_until 120 "the holding phone never settled" "$WORK/hold" grep -q held= "$WORK/hold"
hold_rss=$(rss_kib "$RECEIVER_PID")
held_upload=$(send_timed "$upload")
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
echo "holding phone: $(cat "$WORK/hold")" >&2

# A phone slow to send its requests, alone and under a churn of strangers from 16 addresses.
patient_alone=$(python3 "$STRANGERS" patient "$PORT" "$CHURN_SECONDS")
from_16_addresses churn 24 "$((CHURN_SECONDS + 2))"
sleep 1
patient_churned=$(python3 "$STRANGERS" patient "$PORT" "$CHURN_SECONDS")
wait "${CLIENTS[@]}"
opened=$(cat "$WORK"/churn.* | sed -n 's/.*opened=\([0-9]*\).*/\1/p' | awk '{ n += $1 } END { print n }')
echo "patient phone alone: $patient_alone · under churn: $patient_churned · churn connections opened: $opened" >&2
share() { awk -v a="$(sed -n 's/.*answered=\([0-9]*\).*/\1/p' <<<"$1")" -v b="$(sed -n 's/.*asked=\([0-9]*\).*/\1/p' <<<"$1")" \
  'BEGIN { printf "%d of %d (%.0f %%)", a, b, b ? 100 * a / b : 0 }'; }

echo "| connections a phone got of $HELD uploads held open after one byte | $(count_of "$WORK/hold" held) | | | |"
echo "| tolka-receiver RSS while one phone holds them vs before (MiB) | $(mib "$hold_rss") | $(mib "$hold_idle") | | |"
echo "| the other phone's upload of $UPLOAD_MIB MiB meanwhile vs alone (s) | $held_upload | $hold_alone | $(ratio "$held_upload" "$hold_alone") | |"
echo "| requests answered of a phone waiting 300 ms before each, under a churn from 16 addresses ($(awk -v n="$opened" -v s="$CHURN_SECONDS" 'BEGIN { printf "%.0f", n / s }') connections/s) vs alone | $(share "$patient_churned") | $(share "$patient_alone") | | |"
