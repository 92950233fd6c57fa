#!/usr/bin/env bash
# Crash campaign: ROUNDS transfers of FILES files each (small ones and one of a few MiB), during
# which tolka-receiver is killed with SIGKILL, then restarted while the same tolka-send carries
# on. Half the rounds kill from outside at a random moment; the other half at a random count of
# a random named moment inside the service (TOLKA_CRASH_AT). After each round every file must be
# in the save folder exactly once, byte for byte, with no part file, placeholder or completions
# log left over. Prints its figures as a row of the results table.
source "$(dirname "$0")/common.sh"
ROUNDS=${ROUNDS:-100}
FILES=${FILES:-40}
points=(part-write part-flushed recorded renamed folded)

# Running, not merely unreaped: kill -0 also answers for a killed child that was not waited for.
alive() { ! awk '{ exit $3 != "Z" }' "/proc/$1/stat" 2>/dev/null && [ -e "/proc/$1" ]; }

start_receiver
kills=0 checked=0 lost=0 corrupt=0 duplicates=0 leftovers=0 failed=0
for round in $(seq "$ROUNDS"); do
  source_dir=$WORK/round-$round
  mkdir -p "$source_dir"
  for i in $(seq "$FILES"); do head -c $((4096 + RANDOM % 8192)) /dev/urandom >"$source_dir/r$round-$i.bin"; done
  random_file "$source_dir/r$round-big.bin" $((1 + RANDOM % 4))
  (cd "$source_dir" && sha256sum -- *) | sort -k2 >"$WORK/expected"

  if ((round % 2)); then
    how="SIGKILL after $((RANDOM % 400)) ms"
    stop_receiver
    rm -f "$WORK/receiver.raw"
    start_receiver
    "$SENDER" send "$source_dir"/* --retry-for 120 2>"$WORK/send.log" &
    sender=$!
    sleep "$(awk -v ms="${how//[^0-9]/}" 'BEGIN { print ms / 1000 }')"
    if alive "$sender"; then kill -KILL "$RECEIVER_PID"; fi
  else
    point=${points[RANDOM % ${#points[@]}]}
    count=1
    [ "$point" = folded ] || count=$((1 + RANDOM % FILES))
    how="TOLKA_CRASH_AT=$point:$count"
    stop_receiver
    rm -f "$WORK/receiver.raw"
    TOLKA_CRASH_AT=$point:$count start_receiver
    "$SENDER" send "$source_dir"/* --retry-for 120 2>"$WORK/send.log" &
    sender=$!
  fi
  # A transfer may finish before the kill comes: then nothing was killed this round.
  while alive "$RECEIVER_PID" && alive "$sender"; do sleep 0.02; done
  if ! alive "$RECEIVER_PID"; then
    wait "$RECEIVER_PID" 2>/dev/null || true
    kills=$((kills + 1))
    exec 3>&-
    rm -f "$WORK/receiver.raw"
    start_receiver
  fi
  if ! wait "$sender"; then
    failed=$((failed + 1))
    echo "crash round $round ($how): tolka-send failed: $(tail -1 "$WORK/send.log")" >&2
  fi

  (cd "$SAVE_DIR" && find . -maxdepth 1 -type f -printf '%f\n' | sort) >"$WORK/saved"
  while read -r sum name; do
    checked=$((checked + 1))
    if [ ! -f "$SAVE_DIR/$name" ]; then
      lost=$((lost + 1)); echo "crash round $round ($how): $name lost" >&2
    elif [ "$(sha256_of "$SAVE_DIR/$name")" != "$sum" ]; then
      corrupt=$((corrupt + 1)); echo "crash round $round ($how): $name corrupt" >&2
    fi
  done <"$WORK/expected"
  extra=$(comm -13 <(awk '{ print $2 }' "$WORK/expected") "$WORK/saved" | wc -l)
  if [ "$extra" -gt 0 ]; then
    duplicates=$((duplicates + extra)); echo "crash round $round ($how): $extra extra files" >&2
  fi
  stray=$(find "$SAVE_DIR/.tolka-partial" -type f ! -name manifest.json | wc -l)
  if [ "$stray" -gt 0 ]; then
    leftovers=$((leftovers + stray)); echo "crash round $round ($how): $stray files left in the partial folder" >&2
  fi
  echo "crash round $round: $how · $(wc -l <"$WORK/saved") files saved" >&2
  find "$SAVE_DIR" -mindepth 1 -maxdepth 1 ! -name .tolka-partial -exec rm -rf {} +
  rm -rf "$SAVE_DIR/.tolka-partial"/* "$source_dir"
done

echo "crash: $ROUNDS rounds, $kills kills, $checked files checked; lost $lost, corrupt $corrupt, duplicates $duplicates, left over $leftovers, failed sends $failed" >&2
echo "| crash campaign: $ROUNDS rounds of $FILES + 1 files, receiver killed and restarted mid-transfer (kills · files checked · lost · corrupt · duplicates · left over · failed sends) | $kills · $checked · $lost · $corrupt · $duplicates · $leftovers · $failed | | | 0 faults |"
