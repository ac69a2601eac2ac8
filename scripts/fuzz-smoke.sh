#!/usr/bin/env bash
# Runs every fuzzer briefly (a fixed number of runs, at most FUZZ_SECONDS each) as a smoke test
# of the parsers.
set -euo pipefail
dir=${1:-build/fuzz}
runs=${FUZZ_RUNS:-100000}
found=0
for f in "$dir"/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  found=1
  echo "fuzz-smoke: $(basename "$f") ($runs runs)"
  "$f" -runs="$runs" -max_total_time="${FUZZ_SECONDS:-30}" -seed=1 -max_len=4096 >/dev/null 2>"$f.log" || { cat "$f.log" >&2; exit 1; }
done
[ $found = 1 ] || echo "fuzz-smoke: no fuzzers built"
