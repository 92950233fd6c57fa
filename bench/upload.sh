#!/usr/bin/env bash
# Upload throughput over HTTPS on loopback: the same curl putting the same 1 GiB file into
# tolka-receiver (with the completion request after it) and into nginx, alternating, median of
# RUNS runs; and tolka-send against tolka-receiver. Prints rows of the results table.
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

# The upload and its completion, one after the other over one connection of one curl; MB/s of both.
upload_and_complete_mbps() { # TRANSFER-ID
  local times
  times=$("${CURL[@]}" "${AUTH[@]}" -T "$source" "https://127.0.0.1:$PORT/v1/transfers/$1/files/1?offset=0" \
    -o /dev/null --fail -w '%{time_total}\n' \
    --next "${CURL[@]:1}" "${AUTH[@]}" -X POST --data-binary "{\"sha256\":\"$sum\"}" \
    "https://127.0.0.1:$PORT/v1/transfers/$1/files/1/complete" -o /dev/null --fail -w '%{time_total}\n')
  mbps "$size" "$(awk '{ t += $1 } END { print t }' <<<"$times")"
}

: >"$WORK/tolka" && : >"$WORK/curl.wall" && : >"$WORK/nginx.mbps" && : >"$WORK/send"
: >"$WORK/receiver.cpu" && : >"$WORK/nginx.cpu"
for run in $(seq "$RUNS"); do
  id=$(announce bench.bin "$size")
  # tolka-send is timed from its start to its exit; so is curl's process for the row beside it.
  start=$(now)
  server_cpu "$WORK/receiver.cpu" "$RECEIVER_PID" cpu_seconds "$WORK/curl.cpu" upload_and_complete_mbps "$id" >>"$WORK/tolka"
  end=$(now)
  mbps "$size" "$(elapsed "$start" "$end")" >>"$WORK/curl.wall"
  rm -f "$SAVE_DIR"/bench*.bin

  server_cpu "$WORK/nginx.cpu" "$(nginx_worker)" curl_upload_mbps "$source" "https://127.0.0.1:$NGINX_PORT/upload/bench.bin" >>"$WORK/nginx.mbps"
  rm -f "$WORK/nginx/root/upload/bench.bin"

  start=$(now)
  cpu_seconds "$WORK/send.cpu" "$SENDER" send "$source" 2>>"$WORK/send.log"
  end=$(now)
  mbps "$size" "$(elapsed "$start" "$end")" >>"$WORK/send"
  rm -f "$SAVE_DIR"/source*.bin
  echo "upload run $run: curl→tolka $(tail -1 "$WORK/tolka") (process $(tail -1 "$WORK/curl.wall"))" \
    "· curl→nginx $(tail -1 "$WORK/nginx.mbps") · tolka-send→tolka $(tail -1 "$WORK/send") MB/s" >&2
done

tolka=$(median <"$WORK/tolka")
nginx_mbps=$(median <"$WORK/nginx.mbps")
send=$(median <"$WORK/send")
curl_wall=$(median <"$WORK/curl.wall")
echo "| upload $SIZE_MIB MiB with its completion, curl → tolka-receiver vs curl → nginx (MB/s, median of $RUNS) | $tolka | $nginx_mbps | $(ratio "$tolka" "$nginx_mbps") | ≥ 0.90 |"
echo "| upload $SIZE_MIB MiB, tolka-send vs curl → tolka-receiver, each process timed from start to exit (MB/s, median of $RUNS) | $send | $curl_wall | $(ratio "$send" "$curl_wall") | ≥ 0.95 |"
send_cpu=$(median <"$WORK/send.cpu")
curl_cpu=$(median <"$WORK/curl.cpu")
echo "| upload $SIZE_MIB MiB, client CPU: tolka-send (hashing too) vs curl (user + system s, median of $RUNS) | $send_cpu | $curl_cpu | $(ratio "$send_cpu" "$curl_cpu") | |"
receiver_cpu=$(median <"$WORK/receiver.cpu")
nginx_cpu=$(median <"$WORK/nginx.cpu")
echo "| upload $SIZE_MIB MiB, server CPU: tolka-receiver (hashing too) vs nginx (user + system s, median of $RUNS) | $receiver_cpu | $nginx_cpu | $(ratio "$receiver_cpu" "$nginx_cpu") | |"
