#!/usr/bin/env bash
# Both hosts on a machine in a double-byte code page, as a Japanese user runs them: dravo-host
# makes the machine in code page 932 and adds a printer named プロッタ表示 ("表" has the trail byte
# 0x5C) from its command line; selvin-host lists it and asks for it by that name, typed and shown
# as UTF-8 while Selvin gets and gives its Shift-JIS bytes; the saved machine keeps its code page.
set -uo pipefail
dravo=$1
selvin=$2
package=$3
. "$(dirname "$0")/host_test_lib.sh"
m="$scratch/machine"

out=$("$dravo" --new-machine --code-page 932 --machine "$m" --package "$package" '/t LPT1: /q q1 /p "プロッタ表示"' 2>&1)
check "the printer is added" grep -q "AddPavlixPrinterExt: PVX_OK" <<<"$out"
check "the machine keeps its code page" grep -qx $'codepage\t932\t932' "$m/machine.txt"
out=$("$selvin" --machine "$m" R_LocalPrintersEnum "" 2>&1)
check "listed by its name" grep -qx "    プロッタ表示" <<<"$out"
out=$("$selvin" --machine "$m" R_IsPrinterShared プロッタ表示 2>&1)
check "found by its name" grep -q '= 0: not shared' <<<"$out"
out=$("$selvin" --machine "$m" R_SetPrinterShared プロッタ表示 1 共有 4 2>&1)
check "shared under a Japanese name" grep -q '= 0' <<<"$out"
out=$("$selvin" --machine "$m" R_ShareNamesEnum 2>&1)
check "the share name as typed" grep -qx "    共有" <<<"$out"
"$dravo" --machine "$m" --capture "$scratch/capture" >/dev/null 2>&1
check "a capture records the code page" grep -qx $'codepage\t932\t932' "$scratch/capture/machine.txt"

# A code page without tables, and one that differs from the saved machine's, are refused.
out=$("$dravo" --new-machine --code-page 1250 --machine "$scratch/other" '/t LPT1: /q q1 /p "X"' 2>&1); rc=$?
check "an unknown code page is a usage error" test $rc -eq 2
check "nothing is made" test ! -e "$scratch/other/machine.txt"
out=$("$selvin" --code-page 936 --machine "$m" R_IsPrinter 2>&1); rc=$?
check "a saved machine keeps its code page" test $rc -eq 2
check "the reason names it" grep -q "code page 932" <<<"$out"
finish host_code_page_tests
