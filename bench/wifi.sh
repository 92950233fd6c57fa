#!/usr/bin/env bash
# Sending as a phone on Wi-Fi does: a phone namespace and a computer namespace joined by two VDE
# switches and a wirefilter between them (round trip, bandwidth, jitter and loss; this kernel has
# no netem). tolka-receiver and nginx (HTTPS, TLS 1.3, PUT) run on the computer side; tolka-send,
# curl one file after the other and curl with 32 transfers in parallel on the phone side, taking
# turns. For each link: small files, 1 MiB files, one big file, and the big file interrupted half
# way and sent again. iperf3 measures what the link itself carries, and ping the round trip
# while each figure is taken. Prints the table and puts it into RESULTS.md in place of the last
# one. Needs root (namespaces). PROFILES, WORKS and RUNS (the median of RUNS for small and 1 MiB
# files) choose less work.
source "$(dirname "$0")/common.sh"
source "$BENCH_DIR/machine.sh"
source "$BENCH_DIR/results.sh"
RUNS=${RUNS:-3}
PROFILES=${PROFILES:-good busy busy-cubic}
WORKS=${WORKS:-small medium big}
SMALL_COUNT=${SMALL_COUNT:-2000}
MEDIUM_COUNT=${MEDIUM_COUNT:-50}
BIG_MIB=${BIG_MIB:-256}

[ "$(id -u)" -eq 0 ] || { echo "bench: wifi.sh makes network namespaces; run it as root" >&2; exit 1; }
for tool in vde_switch wirefilter iperf3 ping; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (./dev installs it)" >&2; exit 1; }
done

# Taken now: the table is written at the end, when the tree may have moved on.
measured=$(git -C "$BENCH_DIR" describe --always --dirty)
PHONE_NS=tolka-phone-$$
COMPUTER_NS=tolka-computer-$$
PHONE_IP=10.77.0.1
COMPUTER_IP=10.77.0.2
LINK=$WORK/link
mkdir -p "$LINK"
in_phone() { ip netns exec "$PHONE_NS" "$@"; }
in_computer() { ip netns exec "$COMPUTER_NS" "$@"; }

remove_link() {
  local pid_file
  for pid_file in "$LINK"/*.pid; do
    [ -f "$pid_file" ] && kill "$(cat "$pid_file")" 2>/dev/null || true
  done
  local namespace
  for namespace in "$PHONE_NS" "$COMPUTER_NS"; do
    ip netns pids "$namespace" 2>/dev/null | xargs -r kill 2>/dev/null || true
    ip netns del "$namespace" 2>/dev/null || true
  done
}
trap 'remove_link; stop_all' EXIT

# Each side: a namespace whose tap interface is a port of its own switch. The name is a Wi-Fi
# card's: the receiver does not offer addresses of interfaces named as virtual ones.
make_side() { # NAMESPACE ADDRESS
  ip netns add "$1"
  ip netns exec "$1" vde_switch --sock "$LINK/$1" --tap wlan0 --daemon --pidfile "$LINK/$1.pid"
  wait_until 10 "the switch of $1 did not start" /dev/null test -S "$LINK/$1/ctl"
  ip netns exec "$1" ip addr add "$2/24" dev wlan0
  ip netns exec "$1" ip link set wlan0 up
  ip netns exec "$1" ip link set lo up
}
make_side "$PHONE_NS" "$PHONE_IP"
make_side "$COMPUTER_NS" "$COMPUTER_IP"

# The wire between the switches, with the link's character; the phone's congestion control.
# Queues of 256 KiB each way, as an access point's: deep enough to ride out jitter.
use_profile() { # NAME
  local shape
  case $1 in
    good) shape=(-d 3 -b 40000000) LINK_TEXT="good Wi-Fi: 6 ms round trip, 40 MB/s" CONGESTION=bbr ;;
    busy) shape=(-d 10+2N -b 10000000 -l 0.5) LINK_TEXT="busy Wi-Fi: 20 ms ± 4, 10 MB/s, 0.5 % loss" CONGESTION=bbr ;;
    busy-cubic) shape=(-d 10+2N -b 10000000 -l 0.5) LINK_TEXT="busy Wi-Fi, CUBIC" CONGESTION=cubic ;;
    *) echo "bench: no link profile $1" >&2; exit 1 ;;
  esac
  if [ -f "$LINK/wire.pid" ]; then
    kill "$(cat "$LINK/wire.pid")" 2>/dev/null || true
    rm -f "$LINK/wire.pid"
    sleep 0.2
  fi
  wirefilter -v "$LINK/$PHONE_NS:$LINK/$COMPUTER_NS" "${shape[@]}" -c 262144 --daemon --pidfile "$LINK/wire.pid"
  # On the route: a namespace may not choose for its sockets what the host does not allow them.
  in_phone ip route replace 10.77.0.0/24 dev wlan0 src "$PHONE_IP" congctl "$CONGESTION"
  in_computer ip route replace 10.77.0.0/24 dev wlan0 src "$COMPUTER_IP" congctl "$CONGESTION"
  wait_until 10 "the link of $1 does not carry pings" /dev/null in_phone ping -c 1 -W 1 -q "$COMPUTER_IP" >/dev/null
}

# The programs run in their namespaces under the names common.sh starts them by.
mkdir "$WORK/bin"
printf '#!/bin/sh\nexec ip netns exec %s env -u TOLKA_LOOPBACK %s "$@"\n' "$COMPUTER_NS" "$RECEIVER" >"$WORK/bin/receiver"
printf '#!/bin/sh\nexec ip netns exec %s %s "$@"\n' "$PHONE_NS" "$SENDER" >"$WORK/bin/sender"
chmod +x "$WORK/bin/"*
RECEIVER=$WORK/bin/receiver
SENDER=$WORK/bin/sender
SERVER_HOST=$COMPUTER_IP
IN_SERVER=(ip netns exec "$COMPUTER_NS")

use_profile good
start_receiver
start_nginx
# Started by ip itself, not through a shell function, so that $! is the server's own process.
ip netns exec "$COMPUTER_NS" iperf3 --server --bind "$COMPUTER_IP" >"$WORK/iperf3.log" 2>&1 &
echo $! >"$LINK/iperf3.pid"

# The files: the same bytes for every sender.
make_files() { # FOLDER COUNT KIB
  mkdir "$1"
  random_file "$WORK/files.bin" $((($2 * $3 + 1023) / 1024))
  (cd "$1" && head -c $(($2 * $3 * 1024)) ../files.bin | split -b $(($3 * 1024)) -a 5 -d - f)
  rm "$WORK/files.bin"
}
make_files "$WORK/small" "$SMALL_COUNT" 4
make_files "$WORK/medium" "$MEDIUM_COUNT" 1024
mkdir "$WORK/big"
random_file "$WORK/big/big.bin" "$BIG_MIB"
BIG_BYTES=$((BIG_MIB * 1024 * 1024))
for work in small medium big; do
  for file in "$WORK/$work"/*; do
    printf 'upload-file = "%s"\nurl = "https://%s:%s/upload/%s"\n' "$file" "$COMPUTER_IP" "$NGINX_PORT" "${file##*/}"
  done >"$WORK/$work.curl"
done

# Runs a command while ping measures the round trip every 50 ms; PING_MS is the median.
with_ping() { # COMMAND...
  ip netns exec "$PHONE_NS" ping -n -i 0.05 "$COMPUTER_IP" >"$WORK/ping" 2>&1 &
  local pinger=$!
  "$@"
  kill "$pinger" && wait "$pinger" || true
  PING_MS=$(sed -n 's/.*time=\([0-9.]*\) ms.*/\1/p' "$WORK/ping" | median)
  PING_MS=$(printf '%.1f' "${PING_MS:-0}")
}

# Seconds a command takes from its start to its exit, appended to FILE.
timed() { # FILE COMMAND...
  local file=$1 start
  shift
  start=$(now)
  "$@"
  elapsed "$start" "$(now)" >>"$file"
}

clear_received() {
  find "$SAVE_DIR" -maxdepth 1 -type f -delete
  find "$WORK/nginx/root/upload" -mindepth 1 -delete
}

send_tolka() { "$SENDER" send "$@" 2>>"$WORK/send.log" >/dev/null; }
curl_one_by_one() { in_phone "${CURL[@]}" --fail -K "$WORK/$1.curl" >/dev/null; }
curl_parallel() { in_phone "${CURL[@]}" --fail --no-progress-meter --parallel --parallel-max 32 -K "$WORK/$1.curl" >/dev/null; }

# Checks that a run left every file where it was sent.
check_arrived() { # FOLDER COUNT WHO
  local arrived
  arrived=$(find "$1" -maxdepth 1 -type f | wc -l)
  [ "$arrived" -eq "$2" ] || { echo "bench: $3 delivered $arrived of $2 files" >&2; exit 1; }
}

# One measured run of a sender, under ping; seconds go to WORK/NAME, the round trip to WORK/NAME.ping.
measure() { # NAME COUNT COMMAND...
  local name=$1 count=$2
  shift 2
  with_ping timed "$WORK/$name" "$@"
  echo "$PING_MS" >>"$WORK/$name.ping"
  case $name in
    tolka | resumed) check_arrived "$SAVE_DIR" "$count" tolka-send ;;
    *) check_arrived "$WORK/nginx/root/upload" "$count" curl ;;
  esac
  clear_received
}

# A rate from a file of seconds: median, and the spread of the runs.
rate_of() { # FILE AMOUNT DECIMALS
  awk -v n="$2" -v d="$3" '{ print n / $1 }' "$1" | sort -g | awk -v d="$3" '
    { v[NR] = $1 }
    END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      if (NR == 1) printf "%.*f\n", d, m; else printf "%.*f (%.*f–%.*f)\n", d, m, d, v[1], d, v[NR]
    }'
}
median_of() { awk '{ print $1 }' "$1" | median; } # FILE of one number a line

# Sets LIMIT_MBPS (32 streams, as many as the parallel curl) and ONE_STREAM_MBPS from iperf3.
measure_link() {
  local streams
  for streams in 32 1; do
    in_phone iperf3 --client "$COMPUTER_IP" --time 4 --omit 1 --parallel "$streams" --json >"$WORK/iperf3.json"
    python3 -c 'import json, sys; print("%.1f" % (json.load(sys.stdin)["end"]["sum_received"]["bits_per_second"] / 8e6))' \
      <"$WORK/iperf3.json" >"$WORK/iperf3.$streams"
  done
  echo "wifi: iperf3 sent with $(python3 -c 'import json, sys; print(json.load(sys.stdin)["end"]["sender_tcp_congestion"])' <"$WORK/iperf3.json")" >&2
  LIMIT_MBPS=$(cat "$WORK/iperf3.32")
  ONE_STREAM_MBPS=$(cat "$WORK/iperf3.1")
}

: >"$WORK/rows"
row() { # WORK CELLS...
  local work=$1
  shift
  echo "| $LINK_TEXT | $work | $* |" | tee -a "$WORK/rows"
}

# Many files: tolka-send against both curls; the ratio is to the parallel curl.
many_files() { # WORK COUNT KIB UNIT GOAL
  local work=$1 count=$2 kib=$3 unit=$4 goal=$5 amount run
  rm -f "$WORK"/{tolka,parallel,sequential}{,.ping}
  amount=$([ "$unit" = files/s ] && echo "$count" || awk -v b=$((count * kib * 1024)) 'BEGIN { print b / 1e6 }')
  for run in $(seq "$RUNS"); do
    measure tolka "$count" send_tolka "$WORK/$work"
    measure parallel "$count" curl_parallel "$work"
  done
  measure sequential "$count" curl_one_by_one "$work"
  local decimals tolka parallel
  decimals=$([ "$unit" = files/s ] && echo 0 || echo 1)
  tolka=$(rate_of "$WORK/tolka" "$amount" "$decimals")
  parallel=$(rate_of "$WORK/parallel" "$amount" "$decimals")
  row "$count × $([ "$kib" -ge 1024 ] && echo "$((kib / 1024)) MiB" || echo "$kib KiB") ($unit)" \
    "$tolka | $(rate_of "$WORK/sequential" "$amount" "$decimals") | $parallel" \
    "| $(ratio "${tolka%% *}" "${parallel%% *}") | $goal" \
    "| $(median_of "$WORK/tolka.ping") · $(median_of "$WORK/parallel.ping")"
}

# What the computer's interface has received, in bytes. Not what the phone's sent: that counts
# lost packets sent again, the link's doing and not the stop's, which varied by a megabyte from
# one run of the same upload to the next (5 % of the bytes over the good link).
received_bytes() { in_computer cat /sys/class/net/wlan0/statistics/rx_bytes; }

# The bytes the computer holds of the big file's unfinished upload.
held_of_big() { find "$SAVE_DIR/.tolka-partial" -name '*.part' -printf '%s\n' 2>/dev/null | sort -n | tail -1; }
half_held() { [ "$(held_of_big)" -ge $((BIG_BYTES / 2)) ] 2>/dev/null; }

# Sends the big file, stopped (killed) once the computer holds half of it, then sends it again.
interrupted_big() {
  "$SENDER" send "$WORK/big/big.bin" 2>>"$WORK/send.log" >/dev/null &
  local sending=$!
  wait_until 300 "the big file never got half way" "$WORK/send.log" half_held
  kill -KILL "$sending"
  { wait "$sending"; } 2>/dev/null || true
  send_tolka "$WORK/big/big.bin"
}

big_file() {
  local before uninterrupted resumed
  rm -f "$WORK"/{tolka,sequential,resumed}{,.ping}
  before=$(received_bytes)
  measure tolka 1 send_tolka "$WORK/big/big.bin"
  uninterrupted=$(($(received_bytes) - before))
  measure sequential 1 curl_one_by_one big
  before=$(received_bytes)
  measure resumed 1 interrupted_big
  resumed=$(($(received_bytes) - before))
  local tolka
  tolka=$(rate_of "$WORK/tolka" "$(awk -v b="$BIG_BYTES" 'BEGIN { print b / 1e6 }')" 1)
  row "one $BIG_MIB MiB file (MB/s; reference: the link, iperf3 with 32 streams)" \
    "$tolka | $(rate_of "$WORK/sequential" "$(awk -v b="$BIG_BYTES" 'BEGIN { print b / 1e6 }')" 1) | $LIMIT_MBPS" \
    "| $(ratio "$tolka" "$LIMIT_MBPS") | ≥ 0.97 | $(median_of "$WORK/tolka.ping")"
  row "the $BIG_MIB MiB file stopped half way and sent again (s, both runs; reference: not stopped)" \
    "$(median_of "$WORK/resumed") | | $(median_of "$WORK/tolka")" \
    "| $(ratio "$(median_of "$WORK/resumed")" "$(median_of "$WORK/tolka")") | ≤ 1.05 | $(median_of "$WORK/resumed.ping")"
  row "bytes sent twice by the stop half way (MiB: what the computer's interface received beyond the run not stopped)" \
    "$(awk -v b=$((resumed - uninterrupted)) 'BEGIN { printf "%.2f", b / 1048576 }') | | | | ≤ 1 |"
}

wanted() { [[ " $WORKS " == *" $1 "* ]]; }
for profile in $PROFILES; do
  use_profile "$profile"
  with_ping measure_link
  row "the link, iperf3 (MB/s: 32 streams · 1 stream)" "$LIMIT_MBPS · $ONE_STREAM_MBPS | | | | | $PING_MS"
  if wanted small; then many_files small "$SMALL_COUNT" 4 files/s "$([ "$profile" = busy-cubic ] || echo "≥ 1.3")"; fi
  if wanted medium; then many_files medium "$MEDIUM_COUNT" 1024 MB/s "$([ "$profile" = busy-cubic ] && echo "≥ 0.95")"; fi
  if wanted big && [ "$profile" != busy-cubic ]; then big_file; fi
done

table=$WORK/table
{
  echo "## Over a Wi-Fi-like link (bench/wifi.sh; each run replaces this table) · $(date -u '+%Y-%m-%d %H:%M UTC') · tolka $measured · $(machine)"
  echo
  echo "Two network namespaces joined by VDE switches and a wirefilter (delay each way, bandwidth, jitter, loss;" \
    "256 KiB queues); the phone's congestion control is BBR unless CUBIC is named. Each sender is timed from its" \
    "start to its exit; small and 1 MiB files: median (and range) of $RUNS runs, taking turns; curl one by one and" \
    "the big files: one run. The ping column is the median round trip while tolka-send · the parallel curl ran."
  echo
  echo "| link | work | tolka-send | curl, one by one | curl --parallel-max 32 (or the link) | ratio | goal | round trip under load (ms) |"
  echo "|---|---|---|---|---|---|---|---|"
  cat "$WORK/rows"
} >"$table"
echo
cat "$table"
put_table "Over a Wi-Fi-like link" "$table"
