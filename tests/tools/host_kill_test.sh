#!/usr/bin/env bash
# dravo-host runs killed with SIGKILL at random moments: a delete-all of the package's printers
# and an upgrade in place, each killed a few times. However far a killed run got, the machine
# folder loads (with --diff) as exactly the machine before the run or the one a whole run leaves,
# registry and files agreeing, and the next run leaves no stage of the killed one behind. (The
# deterministic kill points of a save are the platform tests'; these are real runs, few of them.)
# Usage: host_kill_test.sh DRAVO-HOST PACKAGES-DIR (holding mox3214 and mox3215)
set -uo pipefail
host=$1
packages=$2
. "$(dirname "$0")/host_test_lib.sh"
older="$packages/mox3214" newer="$packages/mox3215"
m="$scratch/machine"

"$host" --new-machine --machine "$m" --show >/dev/null
for i in $(seq 1 24); do
  "$host" --machine "$m" --package "$older" "/t FILE: /q q$i /p \"Plot $i\"" >/dev/null || echo "FAILED: add $i"
done
cp -r "$m" "$scratch/before"
# The same state as the machine before, or as a whole run leaves it.
same() { grep -qx 'changes: 0' <<<"$("$host" --diff "$1" "$2" 2>&1)"; }

killed_runs() {  # killed_runs NAME RUNS... : the run, killed at random moments
  local name=$1; shift
  rm -rf "$scratch/after"; cp -r "$scratch/before" "$scratch/after"
  "$host" --machine "$scratch/after" "$@" >/dev/null 2>&1
  check "$name: a whole run changes the machine" bash -c '! grep -qx "changes: 0" <<<"$("$1" --diff "$2" "$3")"' _ \
    "$host" "$scratch/before" "$scratch/after"
  rm -rf "$scratch/t"; cp -r "$scratch/before" "$scratch/t"
  local TIMEFORMAT=%R took
  took=$( { time "$host" --machine "$scratch/t" "$@" >/dev/null 2>&1; } 2>&1 | tail -1)
  for k in 1 2 3 4; do
    rm -rf "$scratch/run"; cp -r "$scratch/before" "$scratch/run"
    # A moment within the run's length (the host's own time for it, read above).
    local at=$(awk -v t="${took:-0.05}" -v r=$RANDOM 'BEGIN { printf "%.3f", (t > 0 ? t : 0.05) * r / 32768 }')
    bash -c 'timeout -s KILL "$@" >/dev/null 2>&1' _ "$at" "$host" --machine "$scratch/run" "$@" 2>/dev/null
    if same "$scratch/before" "$scratch/run"; then result=before
    elif same "$scratch/after" "$scratch/run"; then result=after
    else result=torn; fi
    echo "$name: killed after $at s of $took s: the machine $result the run"
    check "$name: killed after $at s, the folder is the machine before or after" test "$result" != torn
    "$host" --machine "$scratch/run" --package "$older" '/t FILE: /q qx /p "Next"' >/dev/null 2>&1
    check "$name: the next run leaves no stage behind" test -z "$(find "$scratch/run" -maxdepth 1 -name '.run-*')"
  done
}
killed_runs "delete-all" --package "$older" '/u '
killed_runs "upgrade in place" --package "$newer" --upgrade-in-place --listing 'C:\queues.xml'
finish host_kill_tests
