#!/usr/bin/env bash
# The command-line host walks a printer's life cycle with the sample package on the sample
# machine, a 64-bit Windows 10 where the kit runs under WOW64: install (the host installs the x64
# driver first), the queue listing (a file on the host's file system holding what --show shows),
# modify, delete with the port, delete all (the x64 driver goes too); every export's result
# printed by name, exit 0 exactly when it succeeded. Then the same install on a 32-bit Windows 7,
# and packages that cannot serve a 64-bit system.
set -uo pipefail
host=$1
package=$2
. "$(dirname "$0")/host_test_lib.sh"
m="$scratch/machine"
run() { out=$("$host" --new-machine --machine "$m" --package "$package" "$@" 2>&1); rc=$?; }

x64="$m/files/C/WINDOWS/system32/spool/drivers/x64"
run --upgrade-driver
check "the host asks the kit for the system" grep -q "^R_GetTargetEnvironmentA: PVX_OK (0x10001), Windows 10.0, bitness 64$" <<<"$out"
check "and installs the x64 driver first" grep -q '^R_UpgradePrinterDriverA(64, "Ryn Mox 4200"): PVX_OK (0x10001)$' <<<"$out"
check "from the package's amd64 files" test "$(cat "$x64/3/rymox.dll")" = "Ryn Mox x64 driver file rymox.dll"
check "with the files both drivers share" test -f "$x64/3/rymox.gpd"
check "the staged copies are gone" test -z "$(find "$x64" -maxdepth 1 -type f)"
check "the driver upgrade installs the driver" grep -q "^UpgradePavlixPrinterDriver: PVX_OK (0x10001)$" <<<"$out"
check "and exits 0" test $rc -eq 0
run --upgrade-driver
check "a current driver is up to date" grep -q "^UpgradePavlixPrinterDriver: PVX_DRIVER_UP_TO_DATE (0x100053)$" <<<"$out"
check "which is no failure" test $rc -eq 0

run '/tc IP_192.0.2.20 /ts 192.0.2.20 /tq plot /tt TCPIP /q plot /p "Lab Plotter" /s /f /l US'
check "install with a new port" grep -q "^AddPavlixPrinterExExt: PVX_OK (0x10001)$" <<<"$out"
run '/t IP_192.0.2.11 /q plot2 /p "Second Plotter" /l DE'
check "install on an existing port" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
shown=$("$host" --machine "$m" --show)
check "--show lists the package's x64 driver" grep -qF "spool\\drivers\\x64\\3\\rymox.dll" <<<"$shown"
check "and its x86 driver for 32-bit clients" grep -q "^  Ryn Mox 4200 *Windows NT x86 *3 " <<<"$shown"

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
check "the x64 driver goes too" grep -q '^DeletePrinterDriverExW(Windows x64, "Ryn Mox 4200"): removed$' <<<"$out"
shown=$("$host" --machine "$m" --show)
check "no printer of the package is left" bash -c '! grep -q "Ryn Mox 4200" <<<"$1"' _ "$shown"
check "the other printers stay" grep -q "^  Office Plotter " <<<"$shown"
check "the port another printer uses stays" grep -q "^  IP_192.0.2.11 " <<<"$shown"

run '/lx "C:\none.xml"'
check "listing with no driver installed" grep -q "^ListPavlixQueues: PVX_DRIVER_NOT_INSTALLED (0x100062)$" <<<"$out"

# The 32-bit Windows 7: no x64 step, the kit's x86 driver serves the printer.
m7="$scratch/win7"
out=$("$host" --new-machine --os win7-x86 --machine "$m7" --package "$package" '/t FILE: /q q1 /p "W Seven"' 2>&1); rc=$?
check "Windows 7: the add succeeds" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
check "Windows 7: bitness 86" grep -q "^R_GetTargetEnvironmentA: PVX_OK (0x10001), Windows 6.1, bitness 86$" <<<"$out"
check "Windows 7: no x64 driver is installed" bash -c '! grep -q "R_UpgradePrinterDriverA\|x64 driver" <<<"$1"' _ "$out"
check "Windows 7: exit 0" test $rc -eq 0

# Packages that cannot serve a 64-bit system: a clear message, exit 1, no printer, no driver.
refused() {  # refused NAME PACKAGE MESSAGE
  local mm="$scratch/refused-$1"
  out=$("$host" --new-machine --machine "$mm" --package "$2" '/t FILE: /q q1 /p "W Refused"' 2>&1); rc=$?
  check "$1: the reason" grep -q "^x64 driver: $3" <<<"$out"
  check "$1: exit 1" test $rc -eq 1
  check "$1: the kit is not asked to add" bash -c '! grep -q "^AddPavlixPrinterExt" <<<"$1"' _ "$out"
  shown=$("$host" --machine "$mm" --show)
  check "$1: no printer, no driver" bash -c '! grep -q "W Refused\|Ryn Mox 4200" <<<"$1"' _ "$shown"
}
# A model the package does not have at all is the kit's to report, not the x64 step's.
out=$("$host" --new-machine --machine "$scratch/nomodel" --package "$package" '/t FILE: /q q1 /p "W None" /d "No Such Model"' 2>&1); rc=$?
check "an unknown model: the kit says so" grep -q '^AddPavlixPrinterExt: PVX_MODEL_NOT_IN_PACKAGE (0x100050)$' <<<"$out"
check "an unknown model: exit 1" test $rc -eq 1
check "an unknown model: no x64 driver installed" bash -c '! grep -q "^R_UpgradePrinterDriverA\|^x64 driver:" <<<"$1"' _ "$out"
cp -r "$package" "$scratch/x86only"
sed -i 's/^%RYN%=Ryn,NTamd64/%RYN%=Ryn,NTia64,NTarm64/' "$scratch/x86only/oemsetup.inf"
refused "no x64 models" "$scratch/x86only" "the package has no x64 models"
cp -r "$package" "$scratch/nofile"
rm "$scratch/nofile/amd64/rymoxui.dll"
refused "an x64 file missing" "$scratch/nofile" "cannot stage .*amd64.rymoxui.dll"
out=$("$host" --new-machine --os win7-x86 --machine "$scratch/w7-x86only" --package "$scratch/x86only" '/t FILE: /q q1 /p "W Seven"' 2>&1)
check "the x86-only package still serves Windows 7" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"

# A package whose x64 models differ by Windows version: the host stages and installs the models
# the kit reads for this system (Windows 10: "NTamd64.6.0"), not the first x64 section listed.
mv6="$scratch/vista"
cp -r "$package" "$scratch/vista-package"
sed -i -e 's/^%RYN%=Ryn,NTamd64/%RYN%=Ryn,NTamd64,NTamd64.6.0/' \
       -e 's/^\[Ryn.NTamd64\]/[Ryn.NTamd64]\r\n"Ryn Mox 4200 XP"=RYNMOX,RynMox4200\r\n[Ryn.NTamd64.6.0]/' \
       "$scratch/vista-package/oemsetup.inf"
out=$("$host" --new-machine --machine "$mv6" --package "$scratch/vista-package" '/t FILE: /q q1 /p "W Vista"' 2>&1); rc=$?
check "versioned x64 models: the kit's x64 model is installed" grep -q '^R_UpgradePrinterDriverA(64, "Ryn Mox 4200"): PVX_OK (0x10001)$' <<<"$out"
check "versioned x64 models: not the older section's" bash -c '! grep -q "Ryn Mox 4200 XP" <<<"$1"' _ "$out"
check "versioned x64 models: the add succeeds" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
check "versioned x64 models: exit 0" test $rc -eq 0

finish host_life_cycle_test
