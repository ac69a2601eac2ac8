#!/usr/bin/env bash
# --upgrade-in-place and --restore on a 64-bit Windows with a real spooler: the
# x64 host and Dravo.dll under Wine, in a prefix of their own, with printers on local ports (Wine
# has no Standard TCP/IP monitor). The listing after each round trip holds the same queues as the
# one before. Where Wine cannot serve a step (its EnumJobsW is a stub, so the kit deletes no
# printer) the upgrade rolls back and the step is skipped by name with the reason; the queues must
# still all be there, and the restore is shown on copies of them.
# Usage: host_wine_restore_test.sh RUN.SH LOADER DRAVO-HOST.EXE DRAVO.DLL PACKAGE-DIR WORK-DIR
set -uo pipefail
runner=$1 loader=$2 host_exe=$3 dravo_dll=$4 package_dir=$5 work=$6
. "$(dirname "$0")/wine_test_lib.sh"
# Selvin.dll, built beside it, gives the x64 driver step the kit's INF readers for Windows x64.
export WINEPATH="$(winpath "$(dirname "$dravo_dll")");$(winpath "$(cd "$(dirname "$dravo_dll")/../selvin" && pwd)")"
package=$(winpath "$package_dir")
# Wine starts its spooler service on demand only, and the kit's steps that need a running spooler
# refuse to start it: each run starts it first.
run() {
  "$runner" "$loader" net start spooler >/dev/null 2>&1
  out=$("$runner" "$loader" "$host_exe" --package "$package" "$@" 2>&1 | tr -d '\r'); rc=${PIPESTATUS[0]}
}
# The queue elements of a listing, one a line and sorted: what the spooler holds, in any order.
queues() { iconv -f UTF-16 -t UTF-8 "$1" 2>/dev/null | tr -d '\r' | paste -sd ' ' | sed 's|</queue> |</queue>\n|g' | grep '<queue ' | sort; }
list() { rm -f "$work/$1"; run "/lx \"$(winpath "$work/$1")\""; }

run '/t FILE: /q q1 /p "Wine One" /l DE /s'
check "add a shared printer on FILE:" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
run '/t LPT1: /q q2 /p "Wine Two" /r /f'
check "add a RAW-only default printer on LPT1:" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
run '/t LPT2: /q q3 /p "Wine Three" /l JP'
check "add a printer on LPT2:" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
list before.xml
check "list" grep -q "^ListPavlixQueues: PVX_OK (0x10001)$" <<<"$out"
check "three queues listed" test "$(queues "$work/before.xml" | wc -l)" -eq 3

run --upgrade-in-place --listing "$(winpath "$work/kept.xml")"
check "the upgrade keeps its listing" cmp -s "$work/before.xml" "$work/kept.xml"
if [ $rc -eq 0 ]; then
  check "upgrade in place re-creates every queue" grep -q "^restore: 3 re-created, 0 skipped, 0 failed$" <<<"$out"
elif grep -q "^DeleteAllPavlixPrinters: PVX_DELETE_PRINTER_FAILED " <<<"$out"; then
  # The kit deletes no printer whose jobs it cannot count, and Wine's EnumJobsW is a stub.
  check "the refused deletion rolls the upgrade back" grep -q "^restore: 0 re-created, 0 skipped, 0 failed, 3 still present$" <<<"$out"
  check "and exits 1" test $rc -eq 1
  skip "upgrade in place deletes and re-creates the queues" "Wine's EnumJobsW is a stub, so the kit deletes no printer"
else
  check "upgrade in place" false
fi
list after.xml
check "the listing after the upgrade holds the same queues" test "$(queues "$work/before.xml")" = "$(queues "$work/after.xml")"

# The kit cannot delete a printer on Wine (above): the restore re-creates the queues under other
# names ("Wine" becomes "Copy" in the listing), which must come back as the listing says.
iconv -f UTF-16 -t UTF-8 "$work/before.xml" | tr -d '\r' | sed 's/Wine /Copy /g; s/$/\r/' |
  iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$work/copies.xml"
run --restore "$(winpath "$work/copies.xml")"
check "restore re-creates every queue" grep -q "^restore: 3 re-created, 0 skipped, 0 failed$" <<<"$out"
check "restore exits 0" test $rc -eq 0
check "a queue on FILE: through AddPavlixPrinterExt" grep -q "^Copy One: AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
list restored.xml
check "the re-created queues are the listed ones" \
  test "$(queues "$work/copies.xml")" = "$(queues "$work/restored.xml" | grep 'nameid="Copy ')"
run --restore "$(winpath "$work/copies.xml")"
check "a second restore skips the queues that are there" grep -q "^restore: 0 re-created, 3 skipped, 0 failed$" <<<"$out"
check "and exits 1" test $rc -eq 1

finish host_wine_restore_test
