#!/usr/bin/env bash
# The file library: a save folder of COUNT files scanned, sorted newest first and published,
# beside GNU find and sort making the same list (time, size and name of every plain file).
source "$(dirname "$0")/common.sh"
COUNT=${COUNT:-100000}
RUNS=${RUNS:-3}
folder=$WORK/library

tolka=$(RUNS=$RUNS "$BUILD_DIR/bench/library_scan" "$folder" "$COUNT")
reference=$(for _ in $(seq "$RUNS"); do
  start=$(now)
  find "$folder" -maxdepth 1 -type f -printf '%T@ %s %f\n' | sort -rn >/dev/null
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'
done | median)
echo "library: $COUNT files in $tolka ms; find | sort $reference ms" >&2
echo "| library scan of $COUNT files, newest first: FileLibrary vs find -printf \| sort -rn (ms, median of $RUNS) | $tolka | $reference | $(ratio "$tolka" "$reference") | < 1000 ms |"
