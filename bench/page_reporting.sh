# Sourced by the benchmark scripts. A virtual machine's guest may hand the memory it frees back to
# its host (free page reporting); the next process to write into such memory waits for the host
# to supply each page again. A 1 GiB upload right after the last one was deleted then cost its
# receiver up to three times the CPU, whichever program received it. While benchmarks run, freed
# memory is kept: the reporting order is set above the largest block, so that no block qualifies.
REPORTING_ORDER=/sys/module/page_reporting/parameters/page_reporting_order
PAUSED_ORDER=11
REPORTING_KEPT=

# Pauses the reporting unless it is paused already (bench/run.sh pauses it around every script);
# resume_page_reporting puts back what this paused.
pause_page_reporting() {
  [ -w "$REPORTING_ORDER" ] || return 0
  local order
  order=$(cat "$REPORTING_ORDER")
  [ "$order" = "$PAUSED_ORDER" ] && return 0
  echo "$PAUSED_ORDER" >"$REPORTING_ORDER" 2>/dev/null || return 0
  REPORTING_KEPT=$order
  # Memory the host took back earlier is supplied again here, once, instead of in a first run.
  local warm
  warm=$(mktemp /dev/shm/tolka-bench-warm.XXXXXX)
  head -c $((3 * 1024 * 1024 * 1024)) /dev/zero >"$warm"
  rm "$warm"
}

resume_page_reporting() {
  if [ -n "$REPORTING_KEPT" ]; then echo "$REPORTING_KEPT" >"$REPORTING_ORDER" || true; fi
  REPORTING_KEPT=
}

# For the results' header.
page_reporting_state() {
  if [ "$(cat "$REPORTING_ORDER" 2>/dev/null)" = "$PAUSED_ORDER" ]; then
    echo " · free page reporting paused"
  elif [ -e "$REPORTING_ORDER" ]; then
    echo " · free page reporting on (not root)"
  fi
}
