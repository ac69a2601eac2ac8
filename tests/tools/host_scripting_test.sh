#!/usr/bin/env bash
# What deployment scripts rely on: --json prints one document that holds the same calls and
# results as the text of the same run, with the same exit status; runs started together on one
# machine folder take turns (none is lost), and --wait bounds the wait; arguments are checked
# before a machine is made; the version and help exit 0.
set -uo pipefail
host=$1 package=$2 json_calls=$3
. "$(dirname "$0")/host_test_lib.sh"
# The lines of the text that report a call, as json_calls prints them from the document.
calls_of_text() { grep -E '^[A-Za-z_]+(\(.*\))?: (PVX_|Windows error|removed|not installed)|^R_GetTargetEnvironmentA: |^[A-Za-z]+\(".*"\) = -?[0-9]+$'; }

for line in '/t FILE: /q q1 /p "Json One"' '/t NOWHERE: /q q1 /p "Json Two"' '/p "Office Plotter"' '/u /p "Nobody"'; do
  for form in text json; do
    flag=""; [ $form = json ] && flag=--json
    "$host" --new-machine --machine "$scratch/$form" --package "$package" $flag "$line" >"$scratch/$form.out" 2>&1
    echo $? >"$scratch/$form.rc"
  done
  check "[$line] the same exit status" cmp -s "$scratch/text.rc" "$scratch/json.rc"
  "$json_calls" <"$scratch/json.out" >"$scratch/from-json.txt"
  check "[$line] the document is JSON" test $? -eq 0
  { calls_of_text <"$scratch/text.out"; echo "exit $(cat "$scratch/text.rc")"; } >"$scratch/from-text.txt"
  check "[$line] the document holds the calls of the text" diff "$scratch/from-text.txt" "$scratch/from-json.txt"
  rm -rf "$scratch/text" "$scratch/json"
done
out=$("$host" --new-machine --machine "$scratch/j" --package "$package" --json '/t FILE: /q q1 /p "Json One"')
check "an add's document names its result" grep -q '"name": "PVX_OK"' <<<"$out"
out=$("$host" --new-machine --machine "$scratch/j" --package "$package" --json '/t FILE: /q q1 /p "Json One"')
check "a failed add's document names its result" grep -q '"name": "PVX_PRINTER_NAME_IN_USE"' <<<"$out"
check "and says it failed" grep -q '"exit": 1' <<<"$out"

# Sixteen adds at once on one folder: each run loads, works and saves in turn.
m="$scratch/busy"
"$host" --new-machine --machine "$m" --show >/dev/null 2>&1
before=$("$host" --machine "$m" --json --show | grep -c '"driver": ')
pids=()
for i in $(seq 1 16); do
  "$host" --machine "$m" --package "$package" "/t FILE: /q q$i /p \"Busy $i\"" >"$scratch/busy-$i.out" 2>&1 &
  pids+=($!)
done
fails=0
for p in "${pids[@]}"; do wait "$p" || fails=$((fails + 1)); done
check "sixteen concurrent adds succeed" test $fails -eq 0
shown=$("$host" --machine "$m" --show)
check "and leave sixteen printers" test "$(grep -c '^  Busy [0-9]* ' <<<"$shown")" -eq 16

# A run that finds the folder held waits; --wait 0 gives up at once with a clear message.
mkfifo "$scratch/hold"
flock -x "$m/.lock" -c "cat '$scratch/hold' >/dev/null" &
holder=$!
for _ in $(seq 1 200); do flock -n -x "$m/.lock" true 2>/dev/null || break; done
err=$("$host" --machine "$m" --wait 0 '/p "Busy 1"' 2>&1 >/dev/null); rc=$?
check "--wait 0 on a held machine exits 2" test $rc -eq 2
check "and says the machine is in use" grep -q "still in use by another run" <<<"$err"
err=$("$host" --machine "$m" --wait 0 --show 2>&1 >/dev/null); rc=$?
check "a reader waits for a writer too" test $rc -eq 2
err=$("$host" --machine "$m" --wait 0.05 --show 2>&1 >/dev/null)
check "a wait of a part of a second is told as it was given" grep -q "still in use by another run after 0.05 s (--wait)" <<<"$err"
echo >"$scratch/hold"
wait "$holder"
flock -s "$m/.lock" -c "\"$host\" --machine \"$m\" --wait 0 --show >\"$scratch/shared.out\" 2>&1"
check "readers share the folder" test $? -eq 0

# Arguments first: a missing package folder makes no machine.
out=$("$host" --new-machine --machine "$scratch/half" --package "$scratch/nonexistent" '/p x' 2>&1); rc=$?
check "a missing package is an error" test $rc -eq 2
check "that makes no machine folder" test ! -e "$scratch/half"
# A failed listing wrote no file, and the host does not point at one.
out=$("$host" --new-machine --machine "$scratch/list" --package "$package" '/lx "C:\q.xml"' 2>&1)
check "a failed listing" grep -q "^ListPavlixQueues: PVX_DRIVER_NOT_INSTALLED" <<<"$out"
check "names no list file" bash -c '! grep -q "^list file:" <<<"$1"' _ "$out"

out=$("$host" --version); rc=$?
check "--version names the kit version" grep -Eq "^dravo-host [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$" <<<"$out"
check "--version exits 0" test $rc -eq 0
out=$("$host" --help); rc=$?
check "--help lists the exit status" grep -q "^Exit status: 0 when every call succeeded" <<<"$out"
check "--help exits 0" test $rc -eq 0

finish host_scripting_test
