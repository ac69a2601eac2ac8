#!/usr/bin/env bash
# --capture on a 64-bit Windows with a real spooler (the x64 host under Wine), loaded by the
# native host: the capture changes nothing of the print registry and the spool folders; the
# captured machine shows the printers, ports and drivers Wine's spooler shows, and the queue
# listing written on it is the document the host wrote on Wine, byte for byte; a command line
# rehearsed on the capture (--what-if) predicts the changes that running it on Wine and
# capturing again shows (--diff).
# Usage: host_wine_capture_test.sh RUN.SH LOADER DRAVO-HOST.EXE DRAVO.DLL PACKAGE-DIR WORK-DIR NATIVE-DRAVO-HOST
set -uo pipefail
runner=$1 loader=$2 host_exe=$3 dravo_dll=$4 package_dir=$5 work=$6 native_host=$7
. "$(dirname "$0")/wine_test_lib.sh"
# Selvin.dll, built beside it, gives the x64 driver step the kit's INF readers for Windows x64.
export WINEPATH="$(winpath "$(dirname "$dravo_dll")");$(winpath "$(cd "$(dirname "$dravo_dll")/../selvin" && pwd)")"
package=$(winpath "$package_dir")
# Wine starts its spooler on demand only; each run starts it first.
run() {
  "$runner" "$loader" net start spooler >/dev/null 2>&1
  out=$("$runner" "$loader" "$host_exe" "$@" 2>&1 | tr -d '\r'); rc=${PIPESTATUS[0]}
}
native() { out=$("$native_host" "$@" 2>&1); rc=$?; }
# The keys the spooler keeps, exported as text, and every file of the spool folders by checksum.
print_state() {
  local key i=0
  for key in 'HKLM\System\CurrentControlSet\Control\Print' 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Ports' \
    'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows' 'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Devices' \
    'HKCU\Software\Microsoft\Windows NT\CurrentVersion\PrinterPorts'; do
    i=$((i + 1))
    rm -f "$work/export.reg"
    "$runner" "$loader" reg export "$key" "$(winpath "$work/export.reg")" /y >/dev/null 2>&1
    echo "[$key]"
    [ -f "$work/export.reg" ] && iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r'
  done
  (cd "$work/prefix/drive_c/windows/system32/spool" && find . -type f | LC_ALL=C sort | xargs -r -d '\n' sha256sum)
}
# The section of changes --what-if and --diff print: "changes: N" and the N lines after it.
changes() { awk '/^changes: [0-9]+$/ { n = $2; print; next } n > 0 && /^  / { print; n-- }' <<<"$1"; }
# The printers, ports and drivers tables of --show.
shown() { sed -n '/^printers (/,$p' <<<"$1"; }

# ---- step 1: a printer on Wine's spooler, its listing, and a capture that changes nothing ----
run --package "$package" '/t LPT1: /q q1 /p "Wine One"'
check "add a printer on LPT1:" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
run --package "$package" "/lx \"$(winpath "$work/wine.xml")\""
check "list on Wine" grep -q "^ListPavlixQueues: PVX_OK (0x10001)$" <<<"$out"
run --show
wine_shown=$(shown "$out")
check "Wine's spooler shows the printer" grep -q "^  Wine One " <<<"$wine_shown"

print_state >"$work/state.before"
run --capture "$(winpath "$work/capture1")"
check "the capture succeeds" test $rc -eq 0
check "it reports its printers" grep -q "^capture: .* printer(s)" <<<"$out"
print_state >"$work/state.after"
check "the capture changes nothing of the print registry or the spool folders" \
  cmp -s "$work/state.before" "$work/state.after"
check "the capture starts with its format line" test "$(head -1 "$work/capture1/machine.txt")" = "$(printf 'format\t1')"
check "the driver files are captured" test -n "$(find "$work/capture1/files" -ipath '*spool/drivers/x64/3/*' -type f)"
run --capture "$(winpath "$work/capture1")"
check "a second capture into the same folder is refused" test $rc -eq 2

# ---- step 1b: a server with many printers, whose keys and jobs the capture asks several at once ----
# 150 printers more, written into Wine's print registry directly (as the Wine benchmark does):
# each comes back once, with its own values, the keys in the order the registry lists them, and
# each printer's jobs once; then they go again.
many=150
{ echo 'REGEDIT4'; echo
  for ((i = 1; i <= many; i++)); do
    printf '[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Many %d]\n"Name"="Many %d"\n"Port"="LPT%d:"\n"Printer Driver"="Ryn Mox 4200"\n"Print Processor"="winprint"\n"Datatype"="RAW"\n"Attributes"=dword:00000040\n\n' \
      "$i" "$i" $((i % 3 + 1))
  done; } >"$work/many.reg"
sed -n 's/^\[\(.*\)\]$/[-\1]/p' "$work/many.reg" | { echo 'REGEDIT4'; echo; cat; } >"$work/many-gone.reg"
"$runner" "$loader" reg import "$(winpath "$work/many.reg")" >/dev/null 2>&1
run --capture "$(winpath "$work/capture-many")"
check "the capture of $many printers more succeeds" test $rc -eq 0
check "it counts them" grep -q "^capture: .* ($((many + 1)) printer(s)," <<<"$out"
# "Many N|LPTn:|values" for each printer key in the order machine.txt has them.
awk -F'\t' '
  function done_key() { if (name != "") print name "|" port "|" values; name = "" }
  $1 == "key" { done_key(); if ($2 ~ /Printers[\\]+Many [0-9]+$/) { name = $2; sub(/.*[\\]/, "", name); port = ""; values = 0 } next }
  $1 == "value" && name != "" { values++; if ($2 == "Port") port = $4 }
  END { done_key() }' "$work/capture-many/machine.txt" >"$work/many.captured"
for ((i = 1; i <= many; i++)); do echo "Many $i|LPT$((i % 3 + 1)):|6"; done | LC_ALL=C sort -f -t'|' -k1,1 >"$work/many.expected"
check "each printer's key comes back once with its own values, in the registry's order" \
  cmp -s "$work/many.captured" "$work/many.expected"
check "each printer's jobs are asked once" \
  test "$(grep -c $'^jobs\tMany [0-9]*\t' "$work/capture-many/machine.txt")" -eq $many
"$runner" "$loader" reg import "$(winpath "$work/many-gone.reg")" >/dev/null 2>&1
run --show
check "the printers are gone again" test "$(shown "$out")" = "$wine_shown"

# ---- step 2: the capture, loaded natively, is the machine Wine showed ----
if [ ! -x "$native_host" ]; then
  skip "the capture loads natively" "no native dravo-host at $native_host (build the native preset first)"
  finish host_wine_capture_test
  exit $?
fi
native --machine "$work/capture1" --show
check "the capture loads natively" test $rc -eq 0
native_shown=$(shown "$out")
# Two answers of Wine's spooler that the simulated one gives as Windows does: Wine names the
# local ports' monitor "Local Monitor" in PORT_INFO_2 and keeps the x86 drivers in "w32x86"
# (its registry has no Directory value). Beyond them the two must be the same, line for line.
wine_names() { sed 's/ Local Monitor         / Local Port            /; s|\\spool\\drivers\\w32x86\\|\\spool\\drivers\\W32X86\\|'; }
if [ "$native_shown" = "$wine_shown" ]; then
  check "--show on the capture is what Wine's spooler showed" true
else
  check "--show on the capture is what Wine's spooler showed, but for Wine's own names" \
    test "$native_shown" = "$(wine_names <<<"$wine_shown")"
  skip "--show on the capture is what Wine's spooler showed, word for word" \
    "Wine names the local monitor \"Local Monitor\" and the x86 driver folder \"w32x86\""
fi
cp -r "$work/capture1" "$work/copy1"
native --machine "$work/copy1" --package "$package_dir" '/lx "C:\queues.xml"'
check "list on the capture" grep -q "^ListPavlixQueues: PVX_OK (0x10001)$" <<<"$out"
check "the listing is the document written on Wine" cmp -s "$work/copy1/files/C/queues.xml" "$work/wine.xml"

# ---- step 3: a rehearsal on the capture predicts what the command does on Wine ----
if ! "$native_host" --help | grep -q -- --what-if; then
  skip "--what-if on the capture predicts an add and a delete on Wine" "this dravo-host has no --what-if and --diff"
  finish host_wine_capture_test
  exit $?
fi
rehearse() {  # NAME CAPTURE-BEFORE CAPTURE-AFTER COMMAND-LINE
  native --machine "$work/$2" --what-if --package "$package_dir" "$4"
  local predicted
  predicted=$(changes "$out")
  check "$1: --what-if prints its changes" test -n "$predicted"
  run --package "$package" "$4"
  run --capture "$(winpath "$work/$3")"
  check "$1: the capture after it" test -f "$work/$3/machine.txt"
  native --diff "$work/$2" "$work/$3"
  local happened
  happened=$(changes "$out")
  if [ "$predicted" = "$happened" ]; then
    check "$1: --what-if predicts what the command did on Wine" true
  else
    check "$1: --what-if predicts what the command did on Wine, but for the driver values Wine does not keep" \
      test "$(lines "$predicted" | wine_driver_values)" = "$(lines "$happened" | wine_driver_values)"
    skip "$1: --what-if predicts what the command did on Wine, line for line" "$wine_driver_note"
  fi
}
# The change lines without their count.
lines() { tail -n +2 <<<"$1"; }
# Wine's spooler keeps fewer values of a driver than Windows: it stores no date, version,
# manufacturer, web address, hardware ID or provider from DRIVER_INFO_6 and later, and writes an
# empty "Previous Names" of its own. The simulated spooler keeps them as Windows does, so a driver
# installed again over a capture of Wine's spooler shows them as added there.
wine_driver_note="Wine's spooler keeps no DriverDateData, DriverVersionData, HardwareID, Manufacturer, OEM Url or Provider of a driver, and writes its own empty Previous Names"
wine_driver_values() {
  grep -Ev '^  driver "[^"]*" \([^)]*\): (DriverDateData|DriverVersionData|HardwareID|Manufacturer|OEM Url|Provider|Previous Names) '
}
rehearse "add a second printer" capture1 capture2 '/t LPT2: /q q2 /p "Wine Two"'
# Wine's EnumJobsW fails, so the kit deletes no printer; the capture records that the printer's
# jobs cannot be listed, and the rehearsal must predict the same refusal.
check "the capture records that the jobs cannot be listed" grep -q "^jobs	Wine One	error	" "$work/capture2/machine.txt"
rehearse "delete the first printer" capture2 capture3 '/u /p "Wine One"'

finish host_wine_capture_test
