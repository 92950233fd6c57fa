#!/usr/bin/env bash
# Download throughput over HTTPS on loopback: the same curl fetching the same 1 GiB file queued
# on tolka-receiver and served by nginx, alternating, median of RUNS runs; and tolka-send receive
# against tolka-receiver. Prints rows of the results table.
source "$(dirname "$0")/common.sh"
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}

start_receiver
start_nginx
source=$WORK/nginx/root/files/source.bin
random_file "$source" "$SIZE_MIB"
chmod 0644 "$source"
size=$(stat -c %s "$source")
mkdir "$WORK/in"

: >"$WORK/tolka" && : >"$WORK/nginx.mbps" && : >"$WORK/receive" && : >"$WORK/receiver.cpu" && : >"$WORK/nginx.cpu"
for run in $(seq "$RUNS"); do
  # curl downloads without confirming, so the same transfer is then there for tolka-send.
  transfer=$(queue_for_sender "$source")
  server_cpu "$WORK/receiver.cpu" "$RECEIVER_PID" curl_download_mbps \
    "https://127.0.0.1:$PORT/v1/outbox/$transfer/files/1" "${AUTH[@]}" >>"$WORK/tolka"
  server_cpu "$WORK/nginx.cpu" "$(nginx_worker)" curl_download_mbps "https://127.0.0.1:$NGINX_PORT/files/source.bin" \
    >>"$WORK/nginx.mbps"

  start=$(now)
  "$SENDER" receive --dir "$WORK/in" >/dev/null 2>>"$WORK/receive.log"
  end=$(now)
  cmp -s "$source" "$WORK/in/source.bin" || { echo "bench: tolka-send received a different file" >&2; exit 1; }
  rm -f "$WORK/in/source.bin"
  mbps "$size" "$(elapsed "$start" "$end")" >>"$WORK/receive"
  echo "download run $run: curl←tolka $(tail -1 "$WORK/tolka") · curl←nginx $(tail -1 "$WORK/nginx.mbps")" \
    "· tolka-send receive $(tail -1 "$WORK/receive") MB/s" >&2
done

tolka=$(median <"$WORK/tolka")
nginx_mbps=$(median <"$WORK/nginx.mbps")
receive=$(median <"$WORK/receive")
echo "| download $SIZE_MIB MiB, curl ← tolka-receiver vs curl ← nginx (MB/s, median of $RUNS) | $tolka | $nginx_mbps | $(ratio "$tolka" "$nginx_mbps") | ≥ 0.95 |"
echo "| download $SIZE_MIB MiB, tolka-send receive vs curl ← tolka-receiver (MB/s, median of $RUNS) | $receive | $tolka | $(ratio "$receive" "$tolka") | |"
receiver_cpu=$(median <"$WORK/receiver.cpu")
nginx_cpu=$(median <"$WORK/nginx.cpu")
echo "| download $SIZE_MIB MiB, server CPU: tolka-receiver vs nginx (user + system s, median of $RUNS) | $receiver_cpu | $nginx_cpu | $(ratio "$receiver_cpu" "$nginx_cpu") | |"
