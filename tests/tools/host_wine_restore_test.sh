#!/usr/bin/env bash
# --upgrade-in-place and "list, delete all, --restore" on a 64-bit Windows with a real spooler: the
# x64 host and Dravo.dll under Wine, in a prefix of their own, with printers on local ports (Wine
# has no Standard TCP/IP monitor). The listing after each round trip holds the same queues as the
# one before. Where Wine cannot serve a step (it refuses DeletePrinterDriverExW with error 87, so
# a deletion of every printer ends with PVX_DELETE_DRIVER_FAILED) the upgrade rolls back and the
# step is skipped by name with the reason; the queues must still all be there.
# Usage: host_wine_restore_test.sh RUN.SH LOADER DRAVO-HOST.EXE DRAVO.DLL PACKAGE-DIR WORK-DIR
set -uo pipefail
runner=$1 loader=$2 host_exe=$3 dravo_dll=$4 package_dir=$5 work=$6
. "$(dirname "$0")/wine_test_lib.sh"
export WINEPATH=$(winpath "$(dirname "$dravo_dll")")
"$runner" "$loader" net start spooler >/dev/null 2>&1 || true
package=$(winpath "$package_dir")
run() { out=$("$runner" "$loader" "$host_exe" --package "$package" "$@" 2>&1 | tr -d '\r'); rc=${PIPESTATUS[0]}; }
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
elif grep -q "^DeleteAllPavlixPrinters: PVX_DELETE_DRIVER_FAILED " <<<"$out"; then
  check "the refused driver deletion rolls the upgrade back" grep -q "^restore: 3 re-created, 0 skipped, 0 failed$" <<<"$out"
  skip "upgrade in place with a deleted driver" "Wine refuses DeletePrinterDriverExW with error 87"
else
  check "upgrade in place" false
fi
list after.xml
check "the listing after the upgrade holds the same queues" test "$(queues "$work/before.xml")" = "$(queues "$work/after.xml")"

run '/u '
check "delete all removes the printers" bash -c 'grep -q "^DeleteAllPavlixPrinters: PVX_\(OK\|DELETE_DRIVER_FAILED\) " <<<"$1"' _ "$out"
run --restore "$(winpath "$work/before.xml")"
check "restore re-creates every queue" grep -q "^restore: 3 re-created, 0 skipped, 0 failed$" <<<"$out"
check "restore exits 0" test $rc -eq 0
check "a queue on FILE: through AddPavlixPrinterExt" grep -q "^Wine One: AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
list restored.xml
check "the listing after the restore holds the same queues" test "$(queues "$work/before.xml")" = "$(queues "$work/restored.xml")"
run --restore "$(winpath "$work/before.xml")"
check "a second restore skips the queues that are there" grep -q "^restore: 0 re-created, 3 skipped, 0 failed$" <<<"$out"
check "and exits 1" test $rc -eq 1

finish host_wine_restore_test
