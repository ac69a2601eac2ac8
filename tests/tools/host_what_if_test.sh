#!/usr/bin/env bash
# dravo-host's --what-if and --diff as a user runs them, on the sample 64-bit Windows 10 machine:
# a what-if add and a what-if delete-all print each change and leave the machine folder byte for
# byte as it was; the same add run for real gives, through --diff, exactly the change section the
# what-if printed; a run that fails exits as it would without --what-if; the JSON form; the usage
# errors.
# Usage: host_what_if_test.sh DRAVO-HOST PACKAGE-DIR
set -uo pipefail
host=$1
package=$2
. "$(dirname "$0")/host_test_lib.sh"
m="$scratch/machine"
# The host's temporary folders go here, so that the test sees each one gone.
export TMPDIR="$scratch/tmp"
mkdir -p "$TMPDIR"
run() { out=$("$host" "$@" 2>&1); rc=$?; }
# Every file and folder below a machine folder, with the checksum of each file.
snapshot() { (cd "$1" && find . | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }
# The change section: from the "changes: N" line to the end.
section() { sed -n '/^changes: /,$p' <<<"$1"; }
has() { grep -qxF -- "$1" <<<"$2"; }

"$host" --new-machine --machine "$m" --show >/dev/null
original=$(snapshot "$m")

add='/t LPT1: /q q1 /p "New One"'
run --machine "$m" --package "$package" --what-if "$add"
whatif_add=$out
check "what-if add exits 0" test $rc -eq 0
check "it runs the add as usual" has "AddPavlixPrinterExt: PVX_OK (0x10001)" "$out"
check "the printer added" has '  printer "New One": added (port "LPT1:", driver "Ryn Mox 4200")' "$out"
check "its queue" has '  printer data "New One": Queue (none) -> "q1"' "$out"
check "the x86 driver added" has '  driver "Ryn Mox 4200" (Windows NT x86, version 3): added' "$out"
check "the x64 driver added" has '  driver "Ryn Mox 4200" (Windows x64, version 3): added' "$out"
check "driver files added with their versions" \
  grep -q '^  file "C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\[^"]*": added ([0-9]* bytes, ' <<<"$out"
check "the count matches the lines" \
  test "$(section "$out" | head -1)" = "changes: $(section "$out" | tail -n +2 | grep -c '^  ')"
check "the package copied in is not a change" bash -c '! grep -q "Packages" <<<"$1"' _ "$(section "$out")"
check "the folder is as it was after a what-if add" test "$original" = "$(snapshot "$m")"

run --machine "$m" --package "$package" --what-if --json "$add"
check "--json: the changes join the one document" \
  bash -c 'grep -q "\"what if\": true" <<<"$1" && grep -q "\"kind\": \"printer data\"" <<<"$1" &&
           grep -q "\"after\": \"\\\\\"q1\\\\\"\"" <<<"$1" && ! grep -q "^changes: " <<<"$1"' _ "$out"
check "--json exits 0" test $rc -eq 0

# A folder that no run has changed (a capture copied from a server) has no lock file, and the
# runs that only read make none.
cp -a "$m" "$scratch/unlocked"
rm -f "$scratch/unlocked/.lock"
unlocked=$(snapshot "$scratch/unlocked")
"$host" --machine "$scratch/unlocked" --package "$package" --what-if "$add" >/dev/null 2>&1
"$host" --diff "$scratch/unlocked" "$m" >/dev/null 2>&1
"$host" --machine "$scratch/unlocked" --show >/dev/null 2>&1
check "what-if, diff and show leave a folder without a lock file as it was" \
  test "$unlocked" = "$(snapshot "$scratch/unlocked")"

# The same add for real, on a copy of the folder; --diff of the two gives the what-if's section.
cp -a "$m" "$scratch/before"
cp -a "$m" "$scratch/after"
run --machine "$scratch/after" --package "$package" "$add"
check "the real add exits 0" test $rc -eq 0
run --diff "$scratch/before" "$scratch/after"
check "--diff exits 0" test $rc -eq 0
check "--diff prints the what-if's change section" test "$(section "$whatif_add")" = "$(section "$out")"
check "and it is not empty" test "$(section "$out" | head -1)" != "changes: 0"
before_snapshot=$(snapshot "$scratch/before") after_snapshot=$(snapshot "$scratch/after")

# A what-if delete-all on the machine with the package's printer.
run --machine "$scratch/after" --package "$package" --what-if '/u '
check "what-if delete-all exits 0" test $rc -eq 0
check "the printer removed" has '  printer "New One": removed' "$out"
check "the drivers removed" has '  driver "Ryn Mox 4200" (Windows NT x86, version 3): removed' "$out"
check "the x64 one too" has '  driver "Ryn Mox 4200" (Windows x64, version 3): removed' "$out"
check "the other printers stay" bash -c '! grep -q "Office Plotter" <<<"$1"' _ "$out"
check "the folder is as it was after a what-if delete-all" test "$after_snapshot" = "$(snapshot "$scratch/after")"

# A run that fails exits 1, as it would without --what-if, and changes nothing.
run --machine "$m" --package "$package" --what-if '/u /p "Nobody"'
check "a failing what-if exits 1" test $rc -eq 1
check "and changed nothing" test "$(section "$out")" = "changes: 0"

# --diff of a machine with itself, in JSON, and neither folder written.
run --diff "$m" "$m"
check "a machine against itself" test "$(section "$out")" = "changes: 0"
run --diff "$scratch/before" "$scratch/after" --json
check "--diff --json: a changes array" bash -c 'grep -q "\"changes\": \[" <<<"$1" && grep -q "\"exit\": 0" <<<"$1"' _ "$out"
check "--diff writes neither folder" \
  test "$before_snapshot$after_snapshot" = "$(snapshot "$scratch/before")$(snapshot "$scratch/after")"
check "nor did any what-if the first one" test "$original" = "$(snapshot "$m")"

# What a user can get wrong.
run --diff "$m" "$scratch/missing"
check "a missing machine exits 2" test $rc -eq 2
check "and is named" grep -q "^dravo-host: no machine in $scratch/missing$" <<<"$out"
check "and not made" test ! -e "$scratch/missing"
mkdir "$scratch/damaged" && printf 'os\tseven\n' >"$scratch/damaged/machine.txt"
run --diff "$m" "$scratch/damaged"
check "a machine that cannot be read exits 2" test $rc -eq 2
check "its file and line are named" grep -qF "cannot load the machine: $scratch/damaged/machine.txt:1: " <<<"$out"
run --diff "$m"
check "--diff takes two folders" test $rc -eq 2
run --diff "$m" "$m" --machine "$m" '/u '
check "--diff runs nothing else" test $rc -eq 2
run --machine "$scratch/new" --new-machine --what-if "$add"
check "--what-if makes no machine" test $rc -eq 2
check "it says why" grep -q "^dravo-host: --what-if needs a saved machine in $scratch/new" <<<"$out"
check "and leaves no folder" test ! -e "$scratch/new"
check "no temporary folder is left behind" test -z "$(ls -A "$TMPDIR")"

# A what-if killed with SIGKILL leaves its copy: the next run removes the copies of runs that are
# gone, and leaves the one of a run that still holds its folder.
"$host" --machine "$m" --what-if --show >/dev/null & # a real run, killed at once
kill -KILL $! 2>/dev/null; wait $! 2>/dev/null
mkdir -p "$TMPDIR/dravo-host-killed1/run" "$TMPDIR/dravo-host-alive1"
: >"$TMPDIR/dravo-host-killed1/.owner"
: >"$TMPDIR/dravo-host-alive1/.owner"
mkfifo "$scratch/alive"
flock -x "$TMPDIR/dravo-host-alive1/.owner" -c "cat '$scratch/alive' >/dev/null" &
holder=$!
for _ in $(seq 1 200); do flock -n -x "$TMPDIR/dravo-host-alive1/.owner" true 2>/dev/null || break; done
run --machine "$m" --what-if --show
check "the stale copy of a killed run is removed" test ! -e "$TMPDIR/dravo-host-killed1"
check "the copy of a run still working stays" test -d "$TMPDIR/dravo-host-alive1"
echo >"$scratch/alive"
wait "$holder"
check "and no other copy is left" test "$(ls -A "$TMPDIR")" = dravo-host-alive1

finish host_what_if_tests
