#!/usr/bin/env bash
# Upload throughput over HTTPS on loopback: the same curl putting the same 1 GiB file into
# tolka-receiver and into nginx, alternating, median of RUNS runs; and tolka-send against
# tolka-receiver. Prints rows of the results table.
source "$(dirname "$0")/common.sh"
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}

start_receiver
start_nginx
source=$WORK/source.bin
random_file "$source" "$SIZE_MIB"
size=$(stat -c %s "$source")
sum=$(sha256_of "$source")
echo "upload: receiver $(tls_of "https://127.0.0.1:$PORT/v1/info"); nginx $(tls_of "https://127.0.0.1:$NGINX_PORT/files/")" >&2

: >"$WORK/tolka" && : >"$WORK/nginx.mbps" && : >"$WORK/send"
for run in $(seq "$RUNS"); do
  id=$(announce bench.bin "$size")
  cpu_seconds "$WORK/curl.cpu" curl_upload_mbps "$source" "https://127.0.0.1:$PORT/v1/transfers/$id/files/1?offset=0" \
    "${AUTH[@]}" >>"$WORK/tolka"
  complete "$id" "$sum"
  rm -f "$SAVE_DIR"/bench*.bin

  curl_upload_mbps "$source" "https://127.0.0.1:$NGINX_PORT/upload/bench.bin" >>"$WORK/nginx.mbps"
  rm -f "$WORK/nginx/root/upload/bench.bin"

  start=$(now)
  cpu_seconds "$WORK/send.cpu" "$SENDER" send "$source" 2>>"$WORK/send.log"
  end=$(now)
  mbps "$size" "$(elapsed "$start" "$end")" >>"$WORK/send"
  rm -f "$SAVE_DIR"/source*.bin
  echo "upload run $run: curl→tolka $(tail -1 "$WORK/tolka") · curl→nginx $(tail -1 "$WORK/nginx.mbps")" \
    "· tolka-send→tolka $(tail -1 "$WORK/send") MB/s" >&2
done

tolka=$(median <"$WORK/tolka")
nginx_mbps=$(median <"$WORK/nginx.mbps")
send=$(median <"$WORK/send")
echo "| upload $SIZE_MIB MiB, curl → tolka-receiver vs curl → nginx (MB/s, median of $RUNS) | $tolka | $nginx_mbps | $(ratio "$tolka" "$nginx_mbps") | ≥ 0.90 |"
echo "| upload $SIZE_MIB MiB, tolka-send vs curl → tolka-receiver (MB/s, median of $RUNS) | $send | $tolka | $(ratio "$send" "$tolka") | ≥ 0.95 |"
send_cpu=$(median <"$WORK/send.cpu")
curl_cpu=$(median <"$WORK/curl.cpu")
echo "| upload $SIZE_MIB MiB, client CPU: tolka-send (hashing too) vs curl (user + system s, median of $RUNS) | $send_cpu | $curl_cpu | $(ratio "$send_cpu" "$curl_cpu") | |"
