#!/usr/bin/env bash
# Runs every loopback benchmark held to two cores (CORES, default 0,1: the size of the machines
# the goals were set on), prints the table and puts it into RESULTS.md in place of the last one;
# then the benchmark over a Wi-Fi-like link, which keeps its own table there (WIFI=0 leaves it).
set -euo pipefail
cd "$(dirname "$0")"
cores=${CORES:-0,1}

# Taken now: the table is written at the end, when the tree may have moved on.
measured=$(git describe --always --dirty)
rows=$(mktemp)
table=$(mktemp)
source ./page_reporting.sh
source ./machine.sh
source ./results.sh
trap 'rm -f "$rows" "$table"; resume_page_reporting' EXIT
pause_page_reporting
held() { taskset -c "$cores" "$@"; }
{
  held ./limits.sh
  held ./upload.sh
  held ./download.sh
  held ./small_files.sh
  BENCH_TMP=/var/tmp held ./small_files.sh
  COUNT=100 FILE_KIB=3072 held ./small_files.sh
  COUNT=100000 held ./small_files.sh
  held ./crash.sh
  held ./memory.sh
  held ./library.sh
  held ./desktop.sh
  held ./quit.sh
  held ./files_view.sh
  held ./web.sh
} | tee "$rows"
{
  echo "## On loopback (bench/run.sh; each run replaces this table) · $(date -u '+%Y-%m-%d %H:%M UTC') · tolka $measured · $(machine) · held to cores $cores"
  echo
  echo "| benchmark | tolka | reference | ratio | goal |"
  echo "|---|---|---|---|---|"
  cat "$rows"
} >"$table"
echo
cat "$table"
put_table "On loopback" "$table"
[ "${WIFI:-1}" = 0 ] || ./wifi.sh
