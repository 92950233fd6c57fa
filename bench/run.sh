#!/usr/bin/env bash
# Runs every benchmark, prints the table and appends it, dated, to bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")"

machine() {
  echo "$(hostname) · $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1) · $(nproc) cores" \
    "· $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) · load $(cut -d' ' -f1 /proc/loadavg)$(page_reporting_state)"
}

# Taken now: the table is written at the end, when the tree may have moved on.
measured=$(git describe --always --dirty)
rows=$(mktemp)
source ./page_reporting.sh
trap 'rm -f "$rows"; resume_page_reporting' EXIT
pause_page_reporting
{
  ./limits.sh
  ./upload.sh
  ./download.sh
  ./small_files.sh
  BENCH_TMP=/var/tmp ./small_files.sh
  COUNT=100 FILE_KIB=3072 ./small_files.sh
  COUNT=100000 ./small_files.sh
  ./crash.sh
  ./memory.sh
  ./library.sh
  ./desktop.sh
  ./quit.sh
  ./files_view.sh
  ./web.sh
} | tee "$rows"
table=$(
  echo "## $(date -u '+%Y-%m-%d %H:%M UTC') · tolka $measured · $(machine)"
  echo
  echo "| benchmark | tolka | reference | ratio | goal |"
  echo "|---|---|---|---|---|"
  cat "$rows"
)
echo
echo "$table"
{ echo; echo "$table"; } >>RESULTS.md
