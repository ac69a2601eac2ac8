#!/usr/bin/env bash
# dravo-host's --restore and --upgrade-in-place as a user runs them, on the sample 64-bit
# Windows 10 machine: fifty queues of the package (TCP/IP, LPR, LPT1: and FILE: ports, several
# languages, shared and not, RAW only, one default) installed from an older package; an upgrade
# in place with a newer one keeps the listing byte for byte and brings the newer driver; a listing
# edited to hold "!ERROR" restores the other queues, names the one it skipped and exits 1; the
# JSON form; the usage errors.
# Usage: host_restore_test.sh DRAVO-HOST PACKAGES-DIR (holding mox3214 and mox3215)
set -uo pipefail
host=$1
packages=$2
. "$(dirname "$0")/host_test_lib.sh"
m="$scratch/machine"
older="$packages/mox3214" newer="$packages/mox3215"
run() { out=$("$host" --machine "$m" "$@" 2>&1); rc=$?; }
utf8() { iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r'; }

# Fifty queues, added one command line at a time.
"$host" --new-machine --machine "$m" --show >/dev/null
langs=(US DE FR JP "" UK)
added=0
for i in $(seq 0 49); do
  line="/q q$i /p \"Plotter $i\""
  case $((i % 4)) in
    0) line="/tc IP_10.0.0.$i /ts 10.0.0.$i /tq lp$i /tt TCPIP $line" ;;
    1) line="/t LPT1: $line" ;;
    2) line="/t FILE: $line" ;;
    3) line="/tc IP_10.0.1.$i /ts 10.0.1.$i /tq plot$i /tt TCPIP $line" ;;
  esac
  [ -n "${langs[$((i % 6))]}" ] && line="$line /l ${langs[$((i % 6))]}"
  [ $((i % 3)) -eq 0 ] && line="$line /s"
  [ $((i % 5)) -eq 2 ] && line="$line /r"
  [ $i -eq 25 ] && line="$line /f"
  "$host" --machine "$m" --package "$older" "$line" >/dev/null && added=$((added + 1))
done
check "fifty queues installed" test $added -eq 50

run --package "$older" '/lx "C:\before.xml"'
before="$m/files/C/before.xml"
check "the listing before" test -f "$before"
check "holds fifty queues" test "$(utf8 "$before" | grep -c '^<queue ')" -eq 50

run --package "$newer" --upgrade-in-place
check "upgrade in place exits 0" test $rc -eq 0
check "it says where it keeps the listing" grep -q '^listing: C:\\Dravo upgrades\\queues-1.xml (kept, on this computer .*)$' <<<"$out"
check "it lists, deletes, upgrades" grep -q "^DeleteAllPavlixPrinters: PVX_OK (0x10001)$" <<<"$out"
check "the x64 driver first" grep -q '^R_UpgradePrinterDriverA(64, "Ryn Mox 4200"): PVX_OK (0x10001)$' <<<"$out"
check "then the driver" grep -q "^UpgradePavlixPrinterDriver: PVX_OK (0x10001)$" <<<"$out"
check "one line per queue" test "$(grep -c '^Plotter [0-9]*: AddPavlixPrinter\(Ex\)\?Ext: PVX_OK (0x10001)$' <<<"$out")" -eq 50
check "a TCP/IP queue through its port" grep -q '^Plotter 0: AddPavlixPrinterExExt: PVX_OK (0x10001)$' <<<"$out"
check "the summary" grep -q "^restore: 50 re-created, 0 skipped, 0 failed$" <<<"$out"
kept="$m/files/C/Dravo upgrades/queues-1.xml"
check "the kept listing is the one before" cmp -s "$before" "$kept"
run --package "$newer" '/lx "C:\after.xml"'
check "the listing after is the same document" cmp -s "$before" "$m/files/C/after.xml"
run --package "$newer" --upgrade-driver
check "the driver is the newer one" grep -q "^UpgradePavlixPrinterDriver: PVX_DRIVER_UP_TO_DATE (0x100053)$" <<<"$out"

# A listing with one queue made unusable, and the package's printers gone.
utf8 "$before" | sed 's/nameid="Plotter 3" shareid="Plotter 3"/nameid="Plotter 3" shareid="!ERROR"/' |
  sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$m/files/C/edited.xml"
run --package "$newer" '/u '
check "delete all" grep -q "^DeleteAllPavlixPrinters: PVX_OK (0x10001)$" <<<"$out"
run --package "$newer" --restore 'C:\edited.xml'
check "the edited queue is skipped with its reason" grep -q '^Plotter 3: skipped: the share name is "!ERROR"$' <<<"$out"
check "the others are re-created" grep -q "^restore: 49 re-created, 1 skipped, 0 failed$" <<<"$out"
check "and the run exits 1" test $rc -eq 1
run --package "$newer" --restore 'C:\edited.xml' --json
check "--json: one document" bash -c 'grep -q "\"skipped\": 50" <<<"$1" && grep -q "\"reason\": \"the printer name is already in use\"" <<<"$1"' _ "$out"
check "a second restore skips every queue already there" test $rc -eq 1

# What a user can get wrong.
run --package "$newer" --restore 'C:\missing.xml'
check "a missing listing is named" grep -q '^restore: cannot open the listing C:\\missing.xml' <<<"$out"
check "and exits 1" test $rc -eq 1
printf 'not xml' >"$m/files/C/bad.xml"
run --package "$newer" --restore 'C:\bad.xml'
check "a document that is not XML is refused whole" grep -q '^restore: the listing C:\\bad.xml cannot be read: ' <<<"$out"
run --restore 'C:\before.xml'
check "--restore needs --package" test $rc -eq 2
run --package "$newer" --restore
check "--restore needs the listing" test $rc -eq 2
run --package "$newer" --listing 'C:\x.xml' --show
check "--listing goes with --upgrade-in-place" test $rc -eq 2
finish host_restore_tests
