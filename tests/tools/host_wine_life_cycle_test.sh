#!/usr/bin/env bash
# A printer's life cycle on a 64-bit Windows with a real spooler: the host and Dravo.dll under
# Wine, in a prefix of their own: the x64 ones under the 64-bit loader, the x86 ones under the
# 32-bit loader (a 32-bit installer on 64-bit Windows). The host installs the package's x64
# driver, its files in the spooler's x64 folder, then the kit adds
# two printers on local ports; the queue listing is checked; one printer is modified, one deleted,
# and the rest deleted with the driver. Where Wine cannot serve a step (its EnumJobsW is a stub,
# and it refuses DeletePrinterDriverExW with error 87) that step is skipped by name with the
# reason; every other step must pass.
# Usage: host_wine_life_cycle_test.sh RUN.SH LOADER DRAVO-HOST.EXE DRAVO.DLL PACKAGE-DIR WORK-DIR
set -uo pipefail
runner=$1 loader=$2 host_exe=$3 dravo_dll=$4 package_dir=$5 work=$6
. "$(dirname "$0")/wine_test_lib.sh"
# The host finds Dravo.dll where the build left it, through the search path.
# Selvin.dll, built beside it, gives the x64 driver step the kit's INF readers for Windows x64.
export WINEPATH="$(winpath "$(dirname "$dravo_dll")");$(winpath "$(cd "$(dirname "$dravo_dll")/../selvin" && pwd)")"
package=$(winpath "$package_dir")
# Wine starts its spooler on demand only, and stops it with its other services a few seconds after
# the last program ends (on a slow machine, between two steps): each run starts it first.
run() {
  "$runner" "$loader" net start spooler >/dev/null 2>&1
  out=$("$runner" "$loader" "$host_exe" "$@" 2>&1 | tr -d '\r'); rc=${PIPESTATUS[0]}
}
show() { run --show; shown=$out; }

run --package "$package" '/t FILE: /q q1 /p "Wine One" /l DE'
check "the kit sees a 64-bit Windows" grep -q "^R_GetTargetEnvironmentA: PVX_OK (0x10001), Windows [0-9.]*, bitness 64$" <<<"$out"
check "the host installs the x64 driver" grep -q '^R_UpgradePrinterDriverA(64, "Ryn Mox 4200"): PVX_OK (0x10001)$' <<<"$out"
check "add on FILE:" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
check "add exits 0" test "$rc" -eq 0
# The x64 files go to the spooler's x64 folder of the 64-bit system, which a 32-bit installer
# reaches unredirected (Windows keeps system32\spool out of the WOW64 file redirection).
x64_folder="$work/prefix/drive_c/windows/system32/spool/drivers/x64/3"
for f in rymox.dll rymoxui.dll rymoxres.dll; do
  check "the x64 step stages $f from amd64\\" cmp -s "$package_dir/amd64/$f" "$x64_folder/$f"
done
check "no driver file lands in the 32-bit system folder" test ! -e "$work/prefix/drive_c/windows/syswow64/spool/drivers"
run --package "$package" '/t LPT1: /q q2 /p "Wine Two" /s'
check "add on LPT1:" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
show
check "the spooler holds the first printer" grep -q "^  Wine One .*FILE: .*Ryn Mox 4200 " <<<"$shown"
check "and the second" grep -q "^  Wine Two .*LPT1: .*Ryn Mox 4200 " <<<"$shown"
check "the x64 driver is installed" grep -q "^  Ryn Mox 4200 *Windows x64 *3 " <<<"$shown"

listing="$work/queues.xml"
run --package "$package" "/lx \"$(winpath "$listing")\""
check "list" grep -q "^ListPavlixQueues: PVX_OK (0x10001)$" <<<"$out"
xml=$(iconv -f UTF-16 -t UTF-8 "$listing" 2>/dev/null | tr -d '\r')
check "the listing holds the first printer" grep -q '<printer nameid="Wine One" languageid="DE" attr="[0-9]*"/>' <<<"$xml"
check "the listing holds the second printer, shared" grep -q '<printer nameid="Wine Two" shareid="Wine Two" .*attr="41[0-9]*"/>' <<<"$xml"
check "and their ports" grep -q '<port nameid="FILE:"' <<<"$xml"

run --package "$package" '/m "Wine Two" /p "Wine Three" /l FR'
check "modify" grep -q "^ModifyPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
show
check "the printer has its new name" grep -q "^  Wine Three .*LPT1: " <<<"$shown"

# Wine's EnumJobsW is a stub that fails, and the kit deletes no printer whose jobs it cannot
# count: where that refusal is all that happened, the deletion steps are skipped by name.
jobs_stub="Wine's EnumJobsW is a stub, so the kit cannot tell that the printer has no jobs"
deleted() {  # deleted NAME EXPORT PRINTER...: the deletion worked, or only Wine's stub stopped it
  local name=$1 export=$2 result; shift 2
  result=$(grep "^$export: " <<<"$out")
  show
  if [ "$result" = "$export: PVX_OK (0x10001)" ]; then
    for p in "$@"; do check "$name: $p is gone" bash -c '! grep -q "^  $2 " <<<"$1"' _ "$shown" "$p"; done
  elif grep -q "^$export: PVX_\(DELETE_PRINTER_FAILED\|SYSTEM_ERROR\) " <<<"$result"; then
    for p in "$@"; do check "$name: a refused deletion keeps $p" grep -q "^  $p " <<<"$shown"; done
    skip "$name" "$jobs_stub"
  else
    check "$name (${result:-no result from $export})" false
  fi
}
run --package "$package" '/u /p "Wine Three"'
deleted "delete one" DeletePavlixPrinter "Wine Three"
check "delete one keeps the other printer" grep -q "^  Wine One " <<<"$shown"

run --package "$package" '/u '
all=$out
if grep -q "^DeleteAllPavlixPrinters: PVX_DELETE_DRIVER_FAILED " <<<"$all"; then
  show
  check "delete all removes every printer of the package" bash -c '! grep -q "^  Wine \(One\|Three\) " <<<"$1"' _ "$shown"
  skip "delete all removes the driver" "Wine refuses DeletePrinterDriverExW with error 87"
else
  deleted "delete all" DeleteAllPavlixPrinters "Wine One" "Wine Three"
  grep -q "^DeleteAllPavlixPrinters: PVX_OK (0x10001)$" <<<"$all" &&
    check "the x64 driver goes too" grep -q '^DeletePrinterDriverExW(Windows x64, "Ryn Mox 4200"): removed$' <<<"$all"
fi

finish host_wine_life_cycle_test
