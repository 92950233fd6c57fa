# Sourced by the benchmarks that keep a table in RESULTS.md. put_table KIND TABLE puts TABLE (a
# file starting with its "## KIND · ..." heading) at the top, in place of the last table of KIND:
# the file holds the latest table of each benchmark.
put_table() {
  local kind=$1 table=$2 results
  results=$(dirname "${BASH_SOURCE[0]}")/RESULTS.md
  awk -v table="$table" -v kind="## $kind" '
    function place() { while ((getline line < table) > 0) print line; print ""; placed = 1 }
    /^## / && !placed { place() }
    /^## / { skipping = index($0, kind) == 1 }
    !skipping { print }
    END { if (!placed) place() }
  ' "$results" >"$results.tmp"
  mv "$results.tmp" "$results"
}
