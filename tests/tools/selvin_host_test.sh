#!/usr/bin/env bash
# selvin-host as a user runs it: the options, a typed call of an export by name with the result
# read as its style says, buffers grown when an export reports them too small, usage errors that
# leave no machine behind, the wizard's main path with the sample package, and the JSON form.
# Usage: selvin_host_test.sh SELVIN_HOST SAMPLE_PACKAGE JSON_CHECK
set -uo pipefail
host=$1 package=$2 json_check=$3
. "$(dirname "$0")/host_test_lib.sh"
m="$scratch/machine"

# ---- help, version, the export table ----
out=$("$host" --help 2>&1); rc=$?
check "--help exits 0" test $rc -eq 0
for option in --machine --new-machine --package --wizard --exports --json --version "Exit status"; do
  check "--help names $option" grep -q -- "$option" <<<"$out"
done
out=$("$host" --version 2>&1); rc=$?
version=$(sed -n 's/^#define KIT_VERSION_TEXT "\(.*\)"$/\1/p' "$(dirname "$0")/../../common/kit_version.h")
check "--version exits 0 with the kit's version" test $rc -eq 0 -a -n "$version" -a "$out" = "selvin-host $version"
"$host" --new-machine --machine "$scratch/ex" --exports >"$scratch/exports.txt" 2>&1; rc=$?
check "--exports exits 0" test $rc -eq 0
check "--exports lists 46 exports" test "$(grep -c '^R_' "$scratch/exports.txt")" -eq 46
check "each once" test "$(cut -d'(' -f1 "$scratch/exports.txt" | sort -u | wc -l)" -eq 46
check "with its signature and style" grep -qx 'R_AddLocalPort(port: text, level: signed number)  style B' \
  "$scratch/exports.txt"
check "--exports makes no machine" test ! -e "$scratch/ex"

# ---- usage errors: exit 2, a message on stderr, no machine folder ----
while IFS='|' read -r name expect args; do
  read -r -a argv <<<"$args"
  err=$("$host" --new-machine --machine "$scratch/bad" "${argv[@]}" 2>&1 >/dev/null); rc=$?
  check "$name exits 2" test $rc -eq 2
  check "$name says why" grep -q -- "$expect" <<<"$err"
  check "$name makes no machine" test ! -e "$scratch/bad"
done <<'EOF'
too many arguments|R_IsPrinter takes 0 arguments, not 1|R_IsPrinter extra
too few arguments|R_AddLocalPort(port: text, level: signed number)|R_AddLocalPort C:\out.prn
a number that is none|level) of R_AddLocalPort must be|R_AddLocalPort C:\out.prn five
a number too large|server) of R_AddDriver must be|R_AddDriver 0x100000000 x 5 0 m 260 C:\
a flag that is none|must be a flag|R_PrintTestPage Plotter 2 0
an unknown export|no export "R_Nope"|R_Nope
an unknown option|--bogus|--bogus R_IsPrinter
a missing value|--machine|R_IsPrinter --machine
no export at all|name an export|--json
the wizard without a package|--wizard needs --package|--wizard
a package that is no folder|no package folder|--package /nonexistent/package R_IsPrinter
EOF
err=$("$host" --machine "$m" R_IsPrinter 2>&1 >/dev/null); rc=$?
check "a folder without a machine is an error" test $rc -eq 2
check "that says how to make one" grep -q -- "--new-machine" <<<"$err"
check "and makes none" test ! -e "$m"

# ---- single exports on the sample machine ----
out=$("$host" --new-machine --machine "$m" R_IsPrinter 2>&1); rc=$?
check "R_IsPrinter on a new machine exits 0" test $rc -eq 0
check "and counts the sample printers" grep -qx 'R_IsPrinter() = 3: 3 items' <<<"$out"
os=$(awk -F'\t' '$1 == "os" { print $2, $3, $4, $9 }' "$m/machine.txt")
check "the sample machine is 64-bit Windows 10 22H2" test "$os" = "10 0 19045 9"
out=$("$host" --machine "$m" R_LocalPrintersEnum "" 2>&1); rc=$?
check "R_LocalPrintersEnum exits 0" test $rc -eq 0
check "and lists the printers one a line" \
  test "$(sed -n '/buffer (3):/,$p' <<<"$out" | sed 1d | tr -d ' ')" = "$(printf 'OfficePlotter\nProofPrinter\nStudioPlotter')"
# By driver the export asks 220 bytes a printer: the host's first buffer is too small.
out=$("$host" --machine "$m" R_LocalPrintersEnum "Ryntam Plotter 500" 2>&1); rc=$?
check "a buffer too small is grown" grep -q '^R_LocalPrintersEnum(buffer\[256\], 256, .*) = -1' <<<"$out"
check "and the export called again until it fits" grep -q '^R_LocalPrintersEnum(buffer\[1024\], 1024, .*) = 3: 3 items' <<<"$out"
check "which succeeds" test $rc -eq 0
out=$("$host" --machine "$m" R_DeletePrinter "No Such Printer" 2 2>&1); rc=$?
check "a failing call exits 1" test $rc -eq 1
check "with its error by name" grep -q '= 1801: error 1801 (ERROR_INVALID_PRINTER_NAME)' <<<"$out"
out=$("$host" --machine "$m" R_GetPrintSpoolerServiceStatus 2>&1)
check "a style-R result is named" grep -q '= 0x10001: PVX_OK' <<<"$out"

# ---- the wizard's main path ----
# With the spooler stopped first: the wizard starts it.
"$host" --machine "$m" R_StopPrintSpoolerService >/dev/null 2>&1
"$host" --machine "$m" --package "$package" --wizard >"$scratch/wizard.txt" 2>&1; rc=$?
check "the wizard starts a stopped spooler" grep -q '^  R_StartPrintSpoolerService("", 0) = 0x10001: PVX_OK' \
  "$scratch/wizard.txt"
check "the wizard exits 0" test $rc -eq 0
check "every step succeeds" grep -q '^wizard: every step succeeded' "$scratch/wizard.txt"
check "no step failed" bash -c '! grep -q FAILED "$1"' _ "$scratch/wizard.txt"
for step in "rights" "add the driver for Windows NT x86" "add the driver for Windows x64" "add a local port" \
            "add the printer" "share the printer" "print a test page" "list the printers" "delete the printer" \
            "delete the driver for Windows x64" "delete the driver for Windows NT x86"; do
  check "the wizard walks '$step'" grep -q "^== $step.*: ok ==" "$scratch/wizard.txt"
done
check "the x64 driver comes before the printer" \
  test "$(grep -n '^== add the driver for Windows x64' "$scratch/wizard.txt" | cut -d: -f1)" -lt \
       "$(grep -n '^== add the printer' "$scratch/wizard.txt" | cut -d: -f1)"
check "the new printer is listed" \
  bash -c 'sed -n "/^== list the printers/,/^==/p" "$1" | grep -qx "      Ryn Mox 4200"' _ "$scratch/wizard.txt"
png=$(sed -n 's/^  - picture of the page: //p' "$scratch/wizard.txt")
check "the test page has a picture" test -n "$png" -a -f "$png"
check "which is a PNG" test "$(head -c 8 "$png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a
check "the test page file was written" test -f "$m/files/C/Users/Public/Documents/RynPrintTestPage.prn"
# The removal left the machine as it was.
out=$("$host" --machine "$m" R_GetDrvOSVersion "Windows x64" "Ryn Mox 4200" 2>&1); rc=$?
check "the x64 driver is gone" test $rc -eq 1
out=$("$host" --machine "$m" R_IsPrinter 2>&1)
check "the printer is gone" grep -qx 'R_IsPrinter() = 3: 3 items' <<<"$out"

# A model the package does not offer: that step fails, nothing is installed, exit 1.
out=$("$host" --machine "$m" --package "$package" --wizard --model "Ryn Nothing" 2>&1); rc=$?
check "a failed wizard step exits 1" test $rc -eq 1
check "the step says why" grep -q 'the package has no model "Ryn Nothing"' <<<"$out"
check "and nothing is added" bash -c '! grep -q "^== add" <<<"$1"' _ "$out"

# A machine another run holds (dravo-host or selvin-host): --wait 0 gives up at once, exit 2.
mkfifo "$scratch/hold"
flock -x "$m/.lock" -c "cat '$scratch/hold' >/dev/null" &
holder=$!
for _ in $(seq 1 200); do flock -n -x "$m/.lock" true 2>/dev/null || break; done
err=$("$host" --machine "$m" --wait 0 R_IsPrinter 2>&1 >/dev/null); rc=$?
check "--wait 0 on a held machine exits 2" test $rc -eq 2
check "and says so" test -n "$err"
echo >"$scratch/hold"
wait "$holder"

# ---- JSON: one document, the same answers and exit status ----
"$host" --machine "$m" --json R_LocalPrintersEnum "Ryntam Plotter 500" >"$scratch/list.json" 2>&1; rc=$?
check "--json exits as the text run" test $rc -eq 0
got=$("$json_check" /export /calls/2/result /calls/2/outputs/buffer /calls/0/retried /ok <"$scratch/list.json")
check "--json holds each call, its result and outputs" \
  test "$got" = "$(printf 'R_LocalPrintersEnum\n3\n["Office Plotter","Proof Printer","Studio Plotter"]\ntrue\ntrue')"
"$host" --machine "$m" --json R_DeletePrinter "No Such Printer" 2 >"$scratch/fail.json" 2>&1; rc=$?
check "--json of a failing call exits 1" test $rc -eq 1
check "and says so" test "$("$json_check" /calls/0/result /calls/0/ok <"$scratch/fail.json")" = "$(printf '1801\nfalse')"
"$host" --machine "$m" --package "$package" --wizard --json >"$scratch/wizard.json" 2>/dev/null; rc=$?
check "the wizard's --json exits 0" test $rc -eq 0
check "the wizard's --json is one document with ok" test "$("$json_check" /ok <"$scratch/wizard.json")" = true
steps_json=$("$json_check" /wizard/steps <"$scratch/wizard.json" | grep -o '"step":' | wc -l)
check "with every step of the text run" test "$steps_json" -eq "$(grep -c '^== ' "$scratch/wizard.txt")"
"$host" --exports --json | "$json_check" /exports/45/name >"$scratch/last.txt"
check "--exports --json lists the 46 exports" test "$(cat "$scratch/last.txt")" = R_UnlockAllBrute

finish selvin_host_test
