#!/usr/bin/env bash
# Runs every fuzzer for SECONDS (default 60) over its kept corpus and dictionary, then prints one
# line per target:
#   <target>: <execs> execs, <per second> exec/s, <inputs> inputs, <findings> findings
# A finding (crash, leak, timeout, sanitizer report) does not end the target's time: the input
# is kept in build/fuzz/findings/<target>/ and the fuzzer starts again with the time left.
# Exits 1 when any target has a finding.
set -uo pipefail
dir=${1:-build/fuzz}
seconds=${2:-${FUZZ_SECONDS:-60}}
src=$(cd "$(dirname "$0")/.." && pwd)
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
lines=()
total_findings=0
. "$src/scripts/fuzz-targets.sh"
machines=$(fuzz_machine_tmpdir)
trap 'rm -rf "$machines"' EXIT
export TMPDIR=$machines
for name in $(fuzz_target_names "$src"); do
  f="$dir/fuzz/${name}_fuzz"
  if [ ! -x "$f" ]; then
    echo "$name: not built ($f)"
    lines+=("$name: not built")
    total_findings=$((total_findings + 1))
    continue
  fi
  work="$dir/fuzz-long/$name"
  findings="$dir/findings/$name"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  args=(-max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/")
  [ -f "$src/fuzz/$name.dict" ] && args+=(-dict="$src/fuzz/$name.dict")
  corpus=()
  [ -d "$src/fuzz/corpus/$name" ] && corpus=("$src/fuzz/corpus/$name")
  asan=$(fuzz_asan_options "$name")
  execs=0 found=0 spent=0
  start=$(date +%s)
  while :; do
    left=$((seconds - spent))
    [ "$left" -gt 0 ] || break
    log="$work.log"
    ASAN_OPTIONS=$asan "$f" "${args[@]}" -max_total_time="$left" "$work" "${corpus[@]}" >/dev/null 2>"$log"
    rc=$?
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ -z "$n" ]; then
      # A crashed run prints no final statistics: its last progress line says how far it got.
      n=$(grep -Eo '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    fi
    execs=$((execs + ${n:-0}))
    if [ $rc -ne 0 ] || grep -Eq 'runtime error:|ERROR: [A-Za-z]*Sanitizer|SUMMARY: [A-Za-z]*Sanitizer' "$log"; then
      found=$((found + 1))
      cp "$log" "$findings/run-$found.log"
    fi
    spent=$(( $(date +%s) - start ))
    [ $rc -eq 0 ] && break
  done
  [ "$spent" -gt 0 ] || spent=1
  # The corpus the last run ended with (the kept one merged with what it found).
  inputs=$(grep -Eo 'corp: [0-9]+' "$work.log" | tail -1 | tr -dc '0-9')
  [ -n "$inputs" ] || inputs=$(find "$work" -type f | wc -l)
  line="$name: $execs execs, $((execs / spent)) exec/s, $inputs inputs, $found findings"
  echo "$line"
  lines+=("$line")
  total_findings=$((total_findings + found))
done
[ ${#lines[@]} -gt 0 ] || { echo "fuzz-long: no fuzzers built" >&2; exit 1; }
[ $total_findings -eq 0 ]
