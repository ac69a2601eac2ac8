#!/usr/bin/env bash
# A printer's life cycle on a 64-bit Windows with a real spooler: the x64 host and Dravo.dll under
# Wine, in a prefix of their own. The host installs the package's x64 driver, then the kit adds
# two printers on local ports; the queue listing is checked; one printer is modified, one deleted,
# and the rest deleted with the driver. Wine refuses DeletePrinterDriverExW (error 87), so the
# driver's removal is skipped there by name; every other step must pass.
# Usage: host_wine_life_cycle_test.sh RUN.SH LOADER DRAVO-HOST.EXE DRAVO.DLL PACKAGE-DIR WORK-DIR
set -uo pipefail
runner=$1 loader=$2 host_exe=$3 dravo_dll=$4 package_dir=$5 work=$6
passed=0 failed=0 skipped=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; echo "$out"; fi
}
skip() { skipped=$((skipped + 1)); echo "SKIPPED: $1 ($2)"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }

rm -rf "$work"
mkdir -p "$work/bin"
cp "$host_exe" "$work/bin/dravo-host.exe"
cp "$dravo_dll" "$work/bin/Dravo.dll"
export KIT_WINEPREFIX="$work/prefix"
"$runner" "$loader" net start spooler >/dev/null 2>&1 || true
package=$(winpath "$package_dir")
run() { out=$("$runner" "$loader" "$work/bin/dravo-host.exe" "$@" 2>&1 | tr -d '\r'); rc=${PIPESTATUS[0]}; }
show() { run --show; shown=$out; }

run --package "$package" '/t FILE: /q q1 /p "Wine One" /l DE'
check "the kit sees a 64-bit Windows" grep -q "^R_GetTargetEnvironmentA: PVX_OK (0x10001), Windows [0-9.]*, bitness 64$" <<<"$out"
check "the host installs the x64 driver" grep -q '^R_UpgradePrinterDriverA(64, "Ryn Mox 4200"): PVX_OK (0x10001)$' <<<"$out"
check "add on FILE:" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
check "add exits 0" test "$rc" -eq 0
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

run --package "$package" '/u /p "Wine Three"'
check "delete one" grep -q "^DeletePavlixPrinter: PVX_OK (0x10001)$" <<<"$out"
show
check "the printer is gone" bash -c '! grep -q "^  Wine Three " <<<"$1"' _ "$shown"
check "the other stays" grep -q "^  Wine One " <<<"$shown"

run --package "$package" '/u '
show
check "delete all removes every printer of the package" bash -c '! grep -q "^  Wine One " <<<"$1"' _ "$shown"
if grep -q "^DeleteAllPavlixPrinters: PVX_OK (0x10001)$" <<<"$out"; then
  check "the x64 driver goes too" grep -q '^DeletePrinterDriverExW(Windows x64, "Ryn Mox 4200"): removed$' <<<"$out"
elif grep -q "^DeleteAllPavlixPrinters: PVX_DELETE_DRIVER_FAILED " <<<"$out"; then
  skip "delete all removes the driver" "Wine refuses DeletePrinterDriverExW with error 87"
else
  check "delete all" false
fi

echo "host_wine_life_cycle_test: $passed passed, $failed failed, $skipped skipped"
[ $failed -eq 0 ]
