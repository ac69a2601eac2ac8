#!/usr/bin/env bash
# The command-line host walks a printer's life cycle with the sample package: install, the queue
# listing (a file on the host's file system holding what --show shows), modify, delete with the
# port, delete all; every export's result printed by name, exit 0 exactly when it succeeded.
set -uo pipefail
host=$1
package=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}
m="$scratch/machine"
run() { out=$("$host" --new-machine --machine "$m" --package "$package" "$@" 2>&1); rc=$?; }

run --upgrade-driver
check "the driver upgrade installs the driver" grep -q "^UpgradePavlixPrinterDriver: PVX_OK (0x10001)$" <<<"$out"
check "and exits 0" test $rc -eq 0
run --upgrade-driver
check "a current driver is up to date" grep -q "^UpgradePavlixPrinterDriver: PVX_DRIVER_UP_TO_DATE (0x100053)$" <<<"$out"
check "which is no failure" test $rc -eq 0

run '/tc IP_192.0.2.20 /ts 192.0.2.20 /tq plot /tt TCPIP /q plot /p "Lab Plotter" /s /f /l US'
check "install with a new port" grep -q "^AddPavlixPrinterExExt: PVX_OK (0x10001)$" <<<"$out"
run '/t IP_192.0.2.11 /q plot2 /p "Second Plotter" /l DE'
check "install on an existing port" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"

run '/lx "C:\queues.xml"'
check "list" grep -q "^ListPavlixQueues: PVX_OK (0x10001)$" <<<"$out"
check "list exits 0" test $rc -eq 0
file=$(sed -n 's/^list file: //p' <<<"$out")
check "the host says where the file is" test -f "$file"
xml=$(iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r')
check "the listing holds the first printer" grep -q '<printer nameid="Lab Plotter" shareid="Lab Plotter" languageid="US" attr="4108"/>' <<<"$xml"
check "and its port" grep -q '<port nameid="IP_192.0.2.20" type="TCPIP" serverid="192.0.2.20" queueid="plot"/>' <<<"$xml"
check "the listing holds the second printer" grep -q '<printer nameid="Second Plotter" languageid="DE" attr="4096"/>' <<<"$xml"
shown=$("$host" --machine "$m" --show)
check "--show shows the same printers" grep -q "Second Plotter .*IP_192.0.2.11 .*Ryn Mox 4200" <<<"$shown"

run '/m "Second Plotter" /p "Studio Two" /l FR'
check "modify" grep -q "^ModifyPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
shown=$("$host" --machine "$m" --show)
check "the printer has its new name" grep -q "^  Studio Two " <<<"$shown"

run --with-ports '/u /p "Lab Plotter"'
check "delete with the port" grep -q "^DeletePavlixPrinterEx: PVX_OK (0x10001)$" <<<"$out"
shown=$("$host" --machine "$m" --show)
check "the printer is gone" bash -c '! grep -q "^  Lab Plotter " <<<"$1"' _ "$shown"
check "its port is gone" bash -c '! grep -q "^  IP_192.0.2.20 " <<<"$1"' _ "$shown"

run '/m "Office Plotter" /l FR'
check "a printer of another driver is refused by name" grep -q "^ModifyPavlixPrinterExt: PVX_DRIVER_MISMATCH (0x100027)$" <<<"$out"
check "a refusal exits 1" test $rc -eq 1

run '/u '
check "delete all" grep -q "^DeleteAllPavlixPrinters: PVX_OK (0x10001)$" <<<"$out"
check "delete all exits 0" test $rc -eq 0
shown=$("$host" --machine "$m" --show)
check "no printer of the package is left" bash -c '! grep -q "Ryn Mox 4200" <<<"$1"' _ "$shown"
check "the other printers stay" grep -q "^  Office Plotter " <<<"$shown"
check "the port another printer uses stays" grep -q "^  IP_192.0.2.11 " <<<"$shown"

run '/lx "C:\none.xml"'
check "listing with no driver installed" grep -q "^ListPavlixQueues: PVX_DRIVER_NOT_INSTALLED (0x100062)$" <<<"$out"

echo "host_life_cycle_test: $passed passed, $failed failed"
[ $failed -eq 0 ]
