#!/usr/bin/env bash
# Many small files: COUNT files of FILE_KIB KiB (4 unless set) sent by one tolka-send (10,000
# files a transfer at most), beside one curl process PUTting the same files into nginx over one
# kept-alive connection, taking turns, median of RUNS runs. The goals are those of 4 KiB files;
# FILE_KIB=3072 measures a camera roll's photos.
# Reports files per second of both, the rate of the last 10 % of files against the first 10 %,
# timed by the saved files' modification times (the receiver's output comes in bursts), the same
# for nginx (how much the host's own speed moves between the two tenths), and the peak memory of
# the receiver over all runs and of tolka-send in any run.
# BENCH_TMP=/var/tmp runs it on a disk-backed folder.
source "$(dirname "$0")/common.sh"
COUNT=${COUNT:-10000}
FILE_KIB=${FILE_KIB:-4}
RUNS=${RUNS:-5}
size=$([ $((FILE_KIB % 1024)) -eq 0 ] && echo "$((FILE_KIB / 1024)) MiB" || echo "$FILE_KIB KiB")
where=$(df --output=fstype "$WORK" | tail -1)

start_receiver
start_nginx
mkdir "$WORK/many"
random_file "$WORK/many.bin" $(((COUNT * FILE_KIB + 1023) / 1024))
(cd "$WORK/many" && head -c $((COUNT * FILE_KIB * 1024)) ../many.bin | split -b $((FILE_KIB * 1024)) -a 5 -d - f)
rm "$WORK/many.bin"

for file in "$WORK"/many/*; do
  printf 'upload-file = "%s"\nurl = "https://127.0.0.1:%s/upload/%s"\n' "$file" "$NGINX_PORT" "${file##*/}"
done >"$WORK/curl.config"

# A run's files are moved aside, not deleted: creating files, ext4 passes over the inodes freed in
# the last minute (without a journal), which would slow the next run down.
set_aside() { # FOLDER DESTINATION
  mkdir -p "$2"
  find "$1" -maxdepth 1 -type f -exec mv -t "$2" {} +
}

# A transfer holds at most 10,000 files; tolka-send sends more as several transfers in one run.
transfers=$(((COUNT + 9999) / 10000))
sent_as=$([ "$transfers" -eq 1 ] && echo "in one transfer" || echo "in one tolka-send run ($transfers transfers)")
tenth=$((COUNT / 10))
# Files per second of the first and of the last 10 % of the files saved in FOLDER.
tenths() { # FOLDER
  find "$1" -maxdepth 1 -type f -printf '%T@\n' | sort -n | awk -v n="$COUNT" -v k="$tenth" '
    { t[NR] = $1 }
    END { printf "%.1f %.1f\n", (k - 1) / (t[k] - t[1]), (k - 1) / (t[n] - t[n - k + 1]) }'
}
# Every run so far has each of its files received.
all_received() { [ "$(grep -c ' Received ' "$WORK/receiver.out")" -ge $((COUNT * run)) ]; }
: >"$WORK/runs" && : >"$WORK/sender.rss"
for run in $(seq "$RUNS"); do
  start=$(now)
  "${CURL[@]}" --fail -o /dev/null -K "$WORK/curl.config"
  end=$(now)
  [ "$(ls "$WORK/nginx/root/upload" | wc -l)" -eq "$COUNT" ] || { echo "bench: nginx did not get every file" >&2; exit 1; }
  nginx_rate=$(awk -v c="$COUNT" -v t="$(elapsed "$start" "$end")" 'BEGIN { printf "%.0f", c / t }')
  read -r nginx_first nginx_last < <(tenths "$WORK/nginx/root/upload")
  set_aside "$WORK/nginx/root/upload" "$WORK/kept/nginx.$run"

  start=$(now)
  /usr/bin/time -f %M -a -o "$WORK/sender.rss" "$SENDER" send "$WORK/many" 2>>"$WORK/send.log"
  end=$(now)
  wait_until 60 "not all $COUNT files were received" "$WORK/receiver.raw" all_received
  total=$(elapsed "$start" "$end")
  rate=$(awk -v c="$COUNT" -v t="$total" 'BEGIN { printf "%.0f", c / t }')
  read -r first last < <(tenths "$SAVE_DIR")
  set_aside "$SAVE_DIR" "$WORK/kept/tolka.$run"
  echo "$rate $nginx_rate $first $last $nginx_first $nginx_last" >>"$WORK/runs"
  echo "$size files on $where, run $run: tolka-send $COUNT in $total s ($rate files/s; first 10 % at $first," \
    "last 10 % at $last files/s); curl → nginx $nginx_rate files/s (first 10 % at $nginx_first, last 10 % at" \
    "$nginx_last)" >&2
done

# The median of each column of the runs, in the order they were written.
read -r rate nginx_rate first last nginx_first nginx_last < <(
  for column in 1 2 3 4 5 6; do awk -v c="$column" '{ print $c }' "$WORK/runs" | median; done | paste -sd ' '
)
goal() { [ "$FILE_KIB" -eq 4 ] && echo "$1" || true; }
echo "| $COUNT × $size $sent_as on $where, tolka-send → tolka-receiver vs one curl → nginx (files/s, median of $RUNS) | $rate | $nginx_rate | $(ratio "$rate" "$nginx_rate") | $(goal "≥ 0.50") |"
echo "| $COUNT × $size on $where, last 10 % vs first 10 % of the files (files/s, median of $RUNS) | $last | $first | $(ratio "$last" "$first") | $(goal "≥ 0.90") |"
echo "| $COUNT × $size on $where, curl → nginx, last 10 % vs first 10 % of the files (files/s, median of $RUNS) | $nginx_last | $nginx_first | $(ratio "$nginx_last" "$nginx_first") | |"
echo "| peak RSS of tolka-receiver receiving $COUNT × $size $RUNS times on $where (MiB) | $(mib "$(peak_rss_kib "$RECEIVER_PID")") | | | ≤ 64 |"
echo "| peak RSS of tolka-send sending $COUNT × $size, highest of $RUNS runs (MiB) | $(mib "$(sort -n "$WORK/sender.rss" | tail -1)") | | | |"
