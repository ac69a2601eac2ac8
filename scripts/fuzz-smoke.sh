#!/usr/bin/env bash
# Runs every fuzzer briefly as a smoke test of the parsers: first over its kept corpus
# (fuzz/corpus/<target>/, the regression cases), then for a fixed number of new runs or at most
# FUZZ_SMOKE_SECONDS. Any finding fails the run, and so does any sanitizer report in a fuzzer's output
# even when the fuzzer itself exited 0, and so does a leak check that would miss a leak under a
# fuzzer's ASan options (the leak canary's leak goes unreported).
set -euo pipefail
dir=${1:-build/fuzz}
src=$(cd "$(dirname "$0")/.." && pwd)
runs=${FUZZ_RUNS:-100000}
seconds=${FUZZ_SMOKE_SECONDS:-15}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
found=0
failed=0
. "$src/scripts/fuzz-targets.sh"
machines=$(fuzz_machine_tmpdir)
trap 'rm -rf "$machines"' EXIT
export TMPDIR=$machines
for name in $(fuzz_target_names "$src"); do
  f="$dir/fuzz/${name}_fuzz"
  if [ ! -x "$f" ]; then
    echo "fuzz-smoke: $name is not built ($f)" >&2
    failed=1
    continue
  fi
  found=1
  work=$(mktemp -d)
  log="$f.log"
  args=(-seed=1 -max_len=4096 -artifact_prefix="$work/" -runs="$runs" -max_total_time="$seconds")
  [ -f "$src/fuzz/$name.dict" ] && args+=(-dict="$src/fuzz/$name.dict")
  corpus=()
  [ -d "$src/fuzz/corpus/$name" ] && corpus=("$src/fuzz/corpus/$name")
  asan=$(fuzz_asan_options "$name")
  echo "fuzz-smoke: $name ($runs runs, at most ${seconds}s)"
  # New inputs go to the scratch folder, never into the kept corpus.
  if ! ASAN_OPTIONS=$asan "$f" "${args[@]}" "$work" "${corpus[@]}" >/dev/null 2>"$log"; then
    echo "fuzz-smoke: $name failed" >&2
    cat "$log" >&2
    failed=1
  elif grep -Eq 'runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|SUMMARY: [A-Za-z]*Sanitizer' "$log"; then
    echo "fuzz-smoke: $name printed a sanitizer report" >&2
    cat "$log" >&2
    failed=1
  fi
  if ! fuzz_leak_check_reports "$dir" "$name"; then
    echo "fuzz-smoke: under $name's ASan options ($asan) a leak goes unreported ($dir/fuzz/leak_canary)" >&2
    failed=1
  fi
  rm -rf "$work"
done
[ $found = 1 ] || { echo "fuzz-smoke: no fuzzers built" >&2; exit 1; }
exit $failed
