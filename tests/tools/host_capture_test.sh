#!/usr/bin/env bash
# dravo-host --capture as a user runs it, on the sample machine with printers of the package on
# local and TCP/IP ports: the capture loads as a machine whose --show and queue listing are those
# of the original, byte for byte; the capture reads only; a folder in use is refused; a
# machine.txt of a newer format is refused by name; what cannot be read is left out, said on
# stderr, and the exit is 1.
# Usage: host_capture_test.sh DRAVO-HOST PACKAGE-DIR
set -uo pipefail
host=$1
package=$2
. "$(dirname "$0")/host_test_lib.sh"
m="$scratch/machine" c="$scratch/capture"
run() { out=$("$host" "$@" 2>"$scratch/stderr"); rc=$?; err=$(cat "$scratch/stderr"); }

"$host" --new-machine --machine "$m" --package "$package" '/t LPT1: /q q1 /p "One"' >/dev/null
"$host" --machine "$m" --package "$package" '/tc IP_10.0.0.7 /ts 10.0.0.7 /tq lp7 /tt TCPIP /q q2 /p "Two" /l DE /s' >/dev/null
"$host" --machine "$m" --package "$package" '/t FILE: /q q3 /p "Three" /r' >/dev/null
cp "$m/machine.txt" "$scratch/machine.before"

run --machine "$m" --capture "$c"
check "the capture succeeds" test $rc -eq 0
check "the capture reports its printers" grep -q "^capture: .*printer(s)" <<<"$out"
check "nothing is left out" test -z "$err"
check "the machine is unchanged" cmp -s "$m/machine.txt" "$scratch/machine.before"
check "the capture starts with its format line" test "$(head -1 "$c/machine.txt")" = "$(printf 'format\t1')"

# A capture copied elsewhere and rehearsed on: --what-if of an add and of a delete-all print
# each change and leave the folder byte for byte as it was.
snapshot() { (cd "$1" && find . | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }
captured=$(snapshot "$c")
run --machine "$c" --package "$package" --what-if '/t LPT2: /q q4 /p "Four"'
check "what-if add on the capture exits 0" test $rc -eq 0
check "it prints the printer added" grep -q '^  printer "Four": added (port "LPT2:"' <<<"$out"
run --machine "$c" --package "$package" --what-if '/u '
check "what-if delete-all on the capture exits 0" test $rc -eq 0
for p in One Two Three; do
  check "it prints printer $p removed" grep -qxF "  printer \"$p\": removed" <<<"$out"
done
check "the capture folder is as it was" test "$captured" = "$(snapshot "$c")"

run --machine "$m" --show
shown_before=$(tail -n +2 <<<"$out")
run --machine "$c" --show
check "the capture loads" test $rc -eq 0
check "--show on the capture is that of the machine" test "$(tail -n +2 <<<"$out")" = "$shown_before"
run --machine "$m" --package "$package" '/lx "C:\queues.xml"'
run --machine "$c" --package "$package" '/lx "C:\queues.xml"'
check "the listing is written on the capture" test $rc -eq 0
check "the queue listing is the same document" cmp -s "$m/files/C/queues.xml" "$c/files/C/queues.xml"

# Without --with-files a driver file holds its version block only; with it, its contents.
drv=files/C/WINDOWS/system32/spool/drivers/W32X86/3/RYMOXID.DLL
check "a driver file is captured by its version" test -s "$c/$drv"
want=$'size\tC:\\\\WINDOWS\\\\system32\\\\spool\\\\drivers\\\\W32X86\\\\3\\\\RYMOXID.DLL\t'"$(stat -c %s "$m/$drv")"
check "its real size is recorded" grep -qxF "$want" "$c/machine.txt"
run --machine "$m" --capture "$scratch/whole" --with-files
check "--with-files copies the driver files" cmp -s "$m/$drv" "$scratch/whole/$drv"
check "and records no sizes" test -z "$(grep '^size' "$scratch/whole/machine.txt")"

# The folder of a capture must be new or empty.
run --machine "$m" --capture "$c"
check "a folder in use is refused" test $rc -eq 2
check "the refusal names the folder" grep -q "not an empty folder" <<<"$err"
run --machine "$m" --capture "$scratch/x" '/lx "C:\a.xml"'
check "--capture with a command line is a usage error" test $rc -eq 2
check "and writes nothing" test ! -e "$scratch/x"

# A machine.txt from a newer dravo-host is refused, and says so; one without the line loads.
mkdir -p "$scratch/newer"
{ printf 'format\t2\n'; tail -n +2 "$c/machine.txt"; } >"$scratch/newer/machine.txt"
run --machine "$scratch/newer" --show
check "a newer format is refused" test $rc -eq 2
check "the refusal names both formats" grep -q "machine.txt has format 2; this dravo-host reads format 1 and older" <<<"$err"
mkdir -p "$scratch/older"
tail -n +2 "$c/machine.txt" >"$scratch/older/machine.txt"
run --machine "$scratch/older" --show
check "a machine.txt without the format line loads" test $rc -eq 0

# A token that cannot be read: its groups are left out, the rest is captured.
sed -i 's/^token\t1/token\t0/' "$m/machine.txt"
run --machine "$m" --capture "$scratch/partial"
check "a capture with something left out exits 1" test $rc -eq 1
check "stderr names what was left out" grep -q "left out token groups: error 5" <<<"$err"
check "machine.txt has a left-out line" grep -q "^left-out	token groups	error 5$" "$scratch/partial/machine.txt"
run --machine "$scratch/partial" --show
check "a capture with left-out lines loads" test $rc -eq 0
check "and shows the same printers" test "$(tail -n +2 <<<"$out")" = "$shown_before"

finish host_capture_tests
