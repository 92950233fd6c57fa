#!/usr/bin/env bash
# Runs every benchmark, prints the table and appends it, dated, to bench/RESULTS.md; then the
# benchmark over a Wi-Fi-like link, which keeps one table of its own there.
set -euo pipefail
cd "$(dirname "$0")"

# Taken now: the table is written at the end, when the tree may have moved on.
measured=$(git describe --always --dirty)
rows=$(mktemp)
source ./page_reporting.sh
source ./machine.sh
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
# The Wi-Fi-like link's table is kept apart: each run replaces the last one.
./wifi.sh
