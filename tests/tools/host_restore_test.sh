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
check "a TCP/IP queue on its port, which stayed" grep -q '^Plotter 0: AddPavlixPrinterExt: PVX_OK (0x10001)$' <<<"$out"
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

# The four cases an administrator met: settings beyond the listing (a location, a priority, a
# separator file, hours, a DevMode, printer data of its own), a pooled queue, an older package,
# a queue on a RAW Standard TCP/IP port. The upgrade keeps every setting (--diff shows only the
# driver's own changes) or refuses before anything changes.
m2="$scratch/four"
"$host" --new-machine --machine "$m2" --package "$older" '/t FILE: /q qa /p "Mox A"' >/dev/null
"$host" --machine "$m2" --package "$older" '/t LPT1: /q qb /p "Mox B"' >/dev/null
"$host" --machine "$m2" --package "$older" '/tc IP_192.0.2.20 /ts 192.0.2.20 /tq raw /tt TCPIP /q qc /p "Mox C"' >/dev/null
# set KEY NAME KIND DATA: the value in machine.txt, as an administrator's edit of a capture.
set_value() {
  # (through the environment: awk -v would read the backslashes as escapes)
  KEY="key	$1" NAME="$2" LINE="value	$2	$3	$4" awk -F'\t' '
    BEGIN { key = ENVIRON["KEY"]; name = ENVIRON["NAME"]; line = ENVIRON["LINE"] }
    $0 == key { print; print line; inside = 1; found = 1; next }
    /^key\t/ { inside = 0 }
    inside && $1 == "value" && $2 == name { next }
    { print }
    END { exit !found }' "$m2/machine.txt" >"$m2/machine.txt.edit" || { echo "FAILED: no key $1 in machine.txt"; failed=$((failed + 1)); }
  mv "$m2/machine.txt.edit" "$m2/machine.txt"
}
printers='HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers'
tcp='HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_192.0.2.20'
set_value "$printers\\\\Mox A" Location sz 'Building 2'
set_value "$printers\\\\Mox A" Priority dword 50
set_value "$printers\\\\Mox A" 'Separator File' sz 'C:\\Windows\\System32\\sysprint.sep'
set_value "$printers\\\\Mox A" StartTime dword 60
set_value "$printers\\\\Mox A" UntilTime dword 1080
set_value "$printers\\\\Mox A" 'Default DevMode' hex:3 "$(printf '%0136d' 0)dc000800$(printf '%0312d' 0)"
set_value "$printers\\\\Mox A\\\\PrinterDriverData" PaperSize dword 9
set_value "$printers\\\\Mox A\\\\PrinterDriverData" RollWidth sz '914 mm'
set_value "$printers\\\\Mox B" Port sz 'LPT1:,IP_192.0.2.11'
set_value "$tcp" Protocol dword 1
set_value "$tcp" Queue sz ''
set_value "$tcp" PortNumber dword 9100
cp -r "$m2" "$scratch/four-before"
"$host" --machine "$m2" --package "$older" --upgrade-in-place >/dev/null  # the same version: nothing older
run_on() { out=$("$host" --machine "$m2" "$@" 2>&1); rc=$?; }
run_on --package "$newer" --upgrade-in-place --listing 'C:\four.xml'
check "four cases: the upgrade exits 0" test $rc -eq 0
check "four cases: each printer saved whole first" grep -q '^settings saved: 3 printer(s) in C:\\four.xml.printers$' <<<"$out"
check "four cases: the RAW queue is re-created on its port" grep -q '^Mox C: AddPavlixPrinterExt: PVX_OK (0x10001)$' <<<"$out"
diff=$("$host" --diff "$scratch/four-before" "$m2")
check "four cases: --diff shows only the driver's own changes" \
  bash -c '! grep -E "^  (printer|printer data|port|monitor|default printer)[ :]" <<<"$1"' _ "$diff"
check "four cases: the driver changed" grep -q '^  file .*: version ' <<<"$diff"
check "four cases: the saved settings are kept" grep -q $'^location\tBuilding 2$' "$m2/files/C/four.xml.printers"
cp -r "$m2" "$scratch/four-newer"
run_on --package "$older" --upgrade-in-place
check "an older package: exit 1" test $rc -eq 1
check "an older package: both versions named" grep -q '(3.2.1.4 < 3.2.1.5); --allow-downgrade installs it; nothing was deleted$' <<<"$out"
check "an older package: the x64 step did not run" bash -c '! grep -q "^R_UpgradePrinterDriverA" <<<"$1"' _ "$out"
check "an older package: nothing changed" grep -q '^changes: 0$' <<<"$("$host" --diff "$scratch/four-newer" "$m2")"
run_on --package "$older" --upgrade-driver
check "--upgrade-driver with an older package: the kit refuses" grep -q '^UpgradePavlixPrinterDriver: PVX_PACKAGE_OLDER' <<<"$out"
check "--upgrade-driver with an older package: no x64 driver changed" \
  bash -c '! grep -q "^R_UpgradePrinterDriverA" <<<"$1"' _ "$out"
# A restore with a package older than the installed driver: the kit refuses the add, and the
# x64 driver is not downgraded first.
m3="$scratch/four-restore"
cp -r "$scratch/four-newer" "$m3"
"$host" --machine "$m3" --package "$newer" '/u /p "Mox A"' >/dev/null
out=$("$host" --machine "$m3" --package "$older" --restore 'C:\four.xml' 2>&1); rc=$?
check "a restore with an older package: the kit refuses" grep -q '^Mox A: AddPavlixPrinterExt: PVX_PACKAGE_OLDER' <<<"$out"
check "a restore with an older package: no x64 driver changed" bash -c '! grep -q "^R_UpgradePrinterDriverA" <<<"$1"' _ "$out"
check "a restore with an older package: exit 1" test $rc -eq 1
run_on --package "$older" --upgrade-in-place --allow-downgrade
check "--allow-downgrade: exit 0" test $rc -eq 0
run_on --allow-downgrade --show
check "--allow-downgrade goes with --upgrade-in-place" test $rc -eq 2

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
