#!/usr/bin/env bash
# Builds the release preset, runs every benchmark of bench/ and writes their table into
# bench/README.md: scripts/bench.sh [names], e.g. scripts/bench.sh leads planning. The results of
# each are kept in build/release/bench/results/<name>.json; a run of some names rewrites the table
# from the results of the others as they were last kept.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh test
scripts/build.sh release >/dev/null
results=build/release/bench/results
mkdir -p "$results"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for program in build/release/bench/*_bench; do
    names+=("$(basename "${program%_bench}")")
  done
fi

load_before="$(cut -d' ' -f1 /proc/loadavg)"
failed=()
for name in "${names[@]}"; do
  echo "== $name"
  # A benchmark that fails still leaves its table row, which then says it was not measured.
  if ! build/release/bench/"$name"_bench --benchmark_out="$results/$name.json.new" \
    --benchmark_out_format=json; then
    failed+=("$name")
    rm -f "$results/$name.json.new"
    continue
  fi
  mv "$results/$name.json.new" "$results/$name.json"
done

note="Measured by \`scripts/bench.sh\` on $(date -u +%Y-%m-%d) at commit $(git rev-parse --short HEAD), \
$(getconf _NPROCESSORS_ONLN) cores, load $load_before at the start and $(cut -d' ' -f1 /proc/loadavg) at the end."
[ $# -eq 0 ] || note+=" Only $* ran then; the other figures are from an earlier run."
node scripts/bench_table.mjs "$results" bench/README.md "$note"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
