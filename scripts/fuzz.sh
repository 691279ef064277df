#!/usr/bin/env bash
# Builds the fuzzers and runs each for a while: scripts/fuzz.sh [seconds each] [at once] [names].
# Each grows its own corpus in build/fuzz/corpus/<name>, from the seeds of fuzz/corpus/<name>; an
# input that fails is written to build/fuzz/found/<name>/. Keep it in fuzz/corpus/<name>/ once the
# fault is mended, so that every test run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-240}"
at_once="${2:-3}"
shift $(($# < 2 ? $# : 2))
scripts/build.sh fuzz fuzzers >/dev/null
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for program in build/fuzz/fuzz/*_fuzz; do
    names+=("$(basename "${program%_fuzz}")")
  done
fi

# Memory-backed temporary files, where the system has them: readers of files sync what they write.
[ -w /dev/shm ] && export TMPDIR=/dev/shm

run() {
  local name="$1" work="build/fuzz/corpus/$1" found="build/fuzz/found/$1"
  mkdir -p "$work" "$found"
  # -rss_limit_mb: the readers must stay within memory on hostile input too.
  if build/fuzz/fuzz/"$name"_fuzz -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$found/" "$work" "fuzz/corpus/$name" \
    >"build/fuzz/$name.log" 2>&1; then
    echo "$name: $(grep -E '^#[0-9]+.*(DONE|cov:)' "build/fuzz/$name.log" | tail -1)"
  else
    echo "$name: FAILED, see build/fuzz/$name.log and $found/"
    return 1
  fi
}

failed=0
pids=()
for name in "${names[@]}"; do
  run "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$at_once" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit "$failed"
