#!/usr/bin/env bash
# Many small files: COUNT files of 4 KiB in one transfer with tolka-send. Reports the total time,
# files per second, and the rate of the last 10 % of files against the first 10 %, timed by the
# receiver's "Received" lines as they appear.
source "$(dirname "$0")/common.sh"
COUNT=${COUNT:-10000}

start_receiver
mkdir "$WORK/many"
random_file "$WORK/many.bin" $(((COUNT * 4 + 1023) / 1024))
(cd "$WORK/many" && head -c $((COUNT * 4096)) ../many.bin | split -b 4096 -a 5 -d - f)
rm "$WORK/many.bin"

start=$(now)
"$SENDER" send "$WORK/many" 2>"$WORK/send.log"
end=$(now)
wait_for "$WORK/receiver.raw" "finished: $COUNT files"
total=$(elapsed "$start" "$end")
tenth=$((COUNT / 10))
read -r first last < <(grep ' Received ' "$WORK/receiver.out" | awk -v n="$COUNT" -v k="$tenth" '
  { t[NR] = $1 }
  END { printf "%.1f %.1f\n", (k - 1) / (t[k] - t[1]), (k - 1) / (t[n] - t[n - k + 1]) }')
echo "small files: $COUNT in $total s; first 10 % at $first files/s, last 10 % at $last files/s" >&2
echo "| $COUNT × 4 KiB in one transfer, tolka-send (total s · files/s · last 10 % vs first 10 % files/s) | $total s · $(awk -v c="$COUNT" -v t="$total" 'BEGIN { printf "%.0f", c / t }') files/s | $last vs $first | $(ratio "$last" "$first") | ≥ 0.80 |"
