#!/usr/bin/env bash
# selvin-host on a 64-bit Windows with a real spooler: the x64 host, Selvin.dll and the helper
# program under Wine, in a prefix of their own. Single exports by name (rights, the package's
# models and source folders, the printer list as JSON), then the wizard's main path up to the
# shared printer. Where Wine cannot serve a step that step is skipped by name with the reason:
# the test page (no save dialog to answer), and the removal (Wine's DeletePrinter fails with
# error 31 and it refuses DeletePrinterDriverExA with error 87).
# The same test runs the x86 host and Selvin.dll under the 32-bit loader (a 32-bit installer on
# 64-bit Windows): both helpers lie beside Selvin.dll then, and the wizard, on 64-bit Windows, runs
# RynTamGPM64.exe.
# Usage: selvin_host_wine_test.sh RUN.SH LOADER SELVIN-HOST.EXE SELVIN.DLL HELPER.EXE PACKAGE-DIR WORK-DIR [HELPER.EXE...]
#        (HELPER.EXE: RynTamGPM64.exe or RynTamGPM86.exe of a build, each copied under its own name)
set -uo pipefail
runner=$1 loader=$2 host_exe=$3 selvin_dll=$4 helper_exe=$5 package_dir=$6 work=$7
shift 7
. "$(dirname "$0")/wine_test_lib.sh"
mkdir -p "$work/bin"
# The host loads Selvin.dll from beside itself; the wizard runs the helper from beside Selvin.dll.
cp "$host_exe" "$work/bin/selvin-host.exe"
cp "$selvin_dll" "$work/bin/Selvin.dll"
for h in "$helper_exe" "$@"; do
  [ -f "$h" ] || { echo "selvin_host_wine_test: no helper program at $h (build the preset that makes it first)"; exit 1; }
  cp "$h" "$work/bin/"
done
package=$(winpath "$package_dir")\\
run() { out=$("$runner" "$loader" "$work/bin/selvin-host.exe" "$@" 2>&1 | tr -d '\r'); rc=${PIPESTATUS[0]}; }

run --exports
check "--exports lists the 46 exports" test "$(grep -c '^R_[A-Za-z0-9_]*(' <<<"$out")" -eq 46
check "--exports exits 0" test "$rc" -eq 0
run R_IsPrinter
check "R_IsPrinter counts the spooler's printers" grep -Eq '^R_IsPrinter\(\) = [0-9]+' <<<"$out"
check "R_IsPrinter exits 0" test "$rc" -eq 0
run R_CheckUserRight
check "the user is an administrator" grep -qx '  answer = 1' <<<"$out"
check "R_CheckUserRight exits 0" test "$rc" -eq 0
run R_GetModelName "Windows x64" "$package"
check "the package's x64 models" grep -qx '    Ryn Mox 4200' <<<"$out"
run R_GetFileSrcDir64 rymox.dll "$package"
check "the x64 driver file lies in amd64\\" grep -qF "  buffer = \"${package}amd64\\\"" <<<"$out"
run --json R_LocalPrintersEnum ""
check "--json on Windows exits 0" test "$rc" -eq 0
check "--json on Windows is one document" grep -q '"export": "R_LocalPrintersEnum"' <<<"$out"

run --package "$package_dir" --wizard
for step in "rights" "platform: the system" "models" "platform: 32-bit or 64-bit Windows" \
            "add the driver for Windows NT x86" "add the driver for Windows x64" "add a local port" \
            "add the printer" "share the printer"; do
  check "the wizard walks '$step'" grep -q "^== $step.*: ok ==" <<<"$out"
done
check "the wizard sees 64-bit Windows" grep -q '^  - 64-bit Windows' <<<"$out"
skip "the test page into a file" "no user answers Wine's save dialog"
skip "the removal" "Wine's DeletePrinter fails with 31, DeletePrinterDriverExA with 87"

finish selvin_host_wine_test
