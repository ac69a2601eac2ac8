#!/usr/bin/env bash
# dravo-host.exe --what-if on a print server of 10,000 printers, under Wine: the capture of the
# live machine and the rehearsal with dravo-sim.exe together, then the rehearsal alone on a saved
# capture, and last the capture alone (dravo-host.exe --capture into a new folder). One line each:
# the wall-clock time and the peak resident memory of the program started.
# Wine starts dravo-sim.exe as a process of its own, so the first line's memory is the host's
# alone; the second line's is the rehearsal's, and the two together bound what the what-if on the
# server holds at once. The printers are written into Wine's print registry directly (reg
# import), on local ports, with the tests' package's driver.
# Usage: what_if_wine_bench.sh MINGW-X64-BUILD MINGW-X64-SIM-BUILD [PRINTERS]
set -euo pipefail
build=$(cd "$1" && pwd) simbuild=$(cd "$2" && pwd) count=${3:-10000}
here=$(cd "$(dirname "$0")/.." && pwd)
work="$build/bench/what-if-wine"
export KIT_WINEPREFIX="$work/prefix"
stop_wine() { WINEPREFIX="$KIT_WINEPREFIX" /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true; }
stop_wine; rm -rf "$work"; mkdir -p "$work/kit"
trap stop_wine EXIT
# The kit's tools\x64 folder: the host, the libraries beside it (Selvin.dll gives the x64 driver
# step the kit's INF readers) and the simulated machine.
cp "$build/tools/dravo-host.exe" "$build/dravo/Dravo.dll" "$build/selvin/Selvin.dll" "$simbuild/tools/dravo-sim.exe" \
  "$work/kit/"
run=("$here/tests/wine/run.sh" /usr/lib/wine/wine64)
winpath() { printf 'Z:%s' "${1//\//\\}"; }
package=$(winpath "$build/fixtures/packages/mox3215")
"${run[@]}" net start spooler >/dev/null 2>&1 || true
# One printer through the kit installs the driver; the rest are its copies in the registry.
"${run[@]}" "$work/kit/dravo-host.exe" --package "$package" '/t LPT1: /q q0 /p "Bench 0"' >/dev/null
{ echo 'REGEDIT4'; echo
  for ((i = 1; i < count; i++)); do
    k="[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Bench $i]"
    printf '%s\n"Name"="Bench %d"\n"Port"="LPT%d:"\n"Printer Driver"="Ryn Mox 4200"\n"Print Processor"="winprint"\n"Datatype"="RAW"\n"Attributes"=dword:00000040\n"Priority"=dword:00000001\n\n' \
      "$k" "$i" $((i % 3 + 1))
  done; } >"$work/printers.reg"
"${run[@]}" reg import "$(winpath "$work/printers.reg")" >/dev/null 2>&1
/usr/lib/wine/wineserver -w 2>/dev/null || true
measure() { # NAME PROGRAM ARGS...   (a capture that left something out, exit 1, is measured too)
  local name=$1 rc=0; shift
  "${run[@]}" net start spooler >/dev/null 2>&1 || true
  /usr/bin/time -f "%e %M" -o "$work/time" "${run[@]}" "$@" >"$work/out" 2>&1 || rc=$?
  if [ $rc -ne 0 ] && ! { [ $rc -eq 1 ] && grep -q '^capture: ' "$work/out"; }; then cat "$work/out"; return 1; fi
  read -r seconds kb < <(tail -1 "$work/time")
  local note; note=$(grep -m1 '^changes:' "$work/out" || sed -n 's/^capture: .*(\([0-9]*\) printer(s).*/\1 printer(s)/p' "$work/out")
  printf '%-46s %6.2f s %7d MB  %s\n' "$name" "$seconds" $((kb / 1024)) "$note"
}
measure "what-if on the server ($count printers)" "$work/kit/dravo-host.exe" --what-if --package "$package" \
  '/t FILE: /q q /p "New One"'
"${run[@]}" "$work/kit/dravo-host.exe" --capture "$(winpath "$work/capture")" >"$work/capture.out" 2>&1 || true
echo "capture: $(head -1 "$work/capture.out")"
measure "what-if on the saved capture (dravo-sim.exe)" "$work/kit/dravo-sim.exe" --machine "$(winpath "$work/capture")" \
  --what-if --package "$package" '/t FILE: /q q /p "New One"'
measure "capture alone (dravo-host.exe --capture)" "$work/kit/dravo-host.exe" --capture "$(winpath "$work/capture-alone")"
