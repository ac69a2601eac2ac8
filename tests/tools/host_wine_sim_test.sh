#!/usr/bin/env bash
# The simulated machine built for Windows (dravo-sim.exe) and the rehearsals of dravo-host.exe on
# Windows, under Wine:
#   - dravo-sim.exe loads a saved machine and a capture of Wine's spooler and prints --show (text
#     and JSON), --what-if and --diff as the native simulated-machine host does, line for line;
#   - dravo-host.exe --what-if on the live machine prints the predicted changes and leaves the
#     print registry, the spool folders and the temporary folder as they were;
#   - the real run that follows changes what was predicted: the changes section of the what-if is
#     the one dravo-host.exe --diff prints between a capture before and one after the run (for an
#     add on a local port, a modify, --upgrade-driver and --upgrade-in-place), but for the values
#     Wine's spooler does not keep.
# Usage: host_wine_sim_test.sh RUN.SH LOADER DRAVO-HOST.EXE DRAVO.DLL DRAVO-SIM.EXE WORK-DIR
#        NATIVE-DRAVO-HOST PACKAGE-DIR NEWER-PACKAGE-DIR NEWEST-PACKAGE-DIR (the same package, each
#        one version newer than the one before)
set -uo pipefail
runner=$1 loader=$2 host_exe=$3 dravo_dll=$4 sim_exe=$5 work=$6 native_host=$7 package_dir=$8 newer_dir=$9
newest_dir=${10}
. "$(dirname "$0")/wine_test_lib.sh"
for f in "$sim_exe" "$native_host"; do
  if [ ! -f "$f" ]; then
    echo "host_wine_sim_test: $f is missing (make mingw-x64-sim native builds both)"
    exit 1
  fi
done
# The kit's tools\x64 folder: the host, the libraries beside it (Selvin.dll gives the x64 driver
# step the kit's INF readers) and the simulated machine.
mkdir -p "$work/kit"
cp "$host_exe" "$dravo_dll" "$(dirname "$dravo_dll")/../selvin/Selvin.dll" "$sim_exe" "$work/kit/"
host="$work/kit/$(basename "$host_exe")" sim="$work/kit/$(basename "$sim_exe")"
package=$(winpath "$package_dir") newer=$(winpath "$newer_dir") newest=$(winpath "$newest_dir")
wine_run() { # PROGRAM ARGS...: $out (carriage returns removed) and $rc
  "$runner" "$loader" net start spooler >/dev/null 2>&1
  out=$("$runner" "$loader" "$@" 2>&1 | tr -d '\r'); rc=${PIPESTATUS[0]}
}
run() { wine_run "$host" "$@"; }
simulated() { wine_run "$sim" "$@"; }
native() { out=$("$native_host" "$@" 2>&1); rc=$?; }
print_state() {
  local key
  for key in 'HKLM\System\CurrentControlSet\Control\Print' 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Ports' \
    'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows' 'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Devices' \
    'HKCU\Software\Microsoft\Windows NT\CurrentVersion\PrinterPorts'; do
    rm -f "$work/export.reg"
    "$runner" "$loader" reg export "$key" "$(winpath "$work/export.reg")" /y >/dev/null 2>&1
    echo "[$key]"
    [ -f "$work/export.reg" ] && iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r'
  done
  (cd "$work/prefix/drive_c/windows/system32/spool" && find . -type f | LC_ALL=C sort | xargs -r -d '\n' sha256sum)
}
changes() { awk '/^changes: [0-9]+$/ { n = $2; print; next } n > 0 && /^  / { print; n-- }' <<<"$1"; }
temp_folders() { find "$work/prefix/drive_c/users" -maxdepth 4 -iname 'dravo-what-if-*' 2>/dev/null; }

# ---- dravo-sim.exe is the native simulated-machine host, built for Windows ----
simulated --help
check "dravo-sim.exe --help says it never touches the system it runs on" grep -q "never reads or changes" <<<"$out"
check "and that it draws no test page" grep -q "test$" <<<"$(grep -o 'the test' <<<"$out")"
native --machine "$work/sample" --new-machine --show
same() { # NAME ARGS...: dravo-sim.exe and the native host print the same
  local name=$1; shift
  native "$@"; local want=$out want_rc=$rc
  local args=() a
  for a in "$@"; do [ "${a:0:1}" = / ] && [ -e "$a" ] && a=$(winpath "$a"); args+=("$a"); done
  simulated "${args[@]}"
  # The first line names the machine folder as each system writes a path.
  local folder='1s/^machine: .*/machine:/; s/^  "machine": ".*",$/  "machine": "",/'
  want=$(sed "$folder" <<<"$want"); out=$(sed "$folder" <<<"$out")
  if [ "$out" = "$want" ] && [ "$rc" = "$want_rc" ]; then check "$name" true
  else check "$name" false; diff <(echo "$want") <(echo "$out") | head -20; fi
}
same "--show on a saved machine is the native host's" --machine "$work/sample" --show
same "--show --json on a saved machine is the native host's" --machine "$work/sample" --show --json
same "--what-if on a saved machine is the native host's" --machine "$work/sample" --what-if --package "$package_dir" \
  '/t FILE: /q q /p "New One"'
same "--what-if --json on a saved machine is the native host's" --machine "$work/sample" --what-if --json \
  --package "$package_dir" '/t LPT2: /q q /p "Other"'

# A run that changes the machine saves it as the native host does (the lock file, machine.txt
# written over the old one).
cp -r "$work/sample" "$work/by-native" && cp -r "$work/sample" "$work/by-sim"
native --machine "$work/by-native" --package "$package_dir" '/t FILE: /q q /p "New One"'
simulated --machine "$(winpath "$work/by-sim")" --package "$package" '/t FILE: /q q /p "New One"'
check "dravo-sim.exe adds a printer to a saved machine" test $rc -eq 0
simulated --machine "$(winpath "$work/by-sim")" --package "$package" '/t LPT2: /q q2 /p "New Two"'
native --machine "$work/by-native" --package "$package_dir" '/t LPT2: /q q2 /p "New Two"'
same "and saves it as the native host does" --machine "$work/by-native" --show
native --machine "$work/by-sim" --show; want=$out
native --machine "$work/by-native" --show
check "the machine dravo-sim.exe saved loads natively with the same printers" test "$(tail -n +2 <<<"$out")" = "$(tail -n +2 <<<"$want")"

# ---- the live machine: a what-if changes nothing ----
run --package "$package" '/t LPT1: /q q1 /p "Wine One"'
check "a printer on Wine's spooler" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
print_state >"$work/state.before"
run --what-if --package "$package" '/t FILE: /q q /p "New One"'
check "dravo-host.exe --what-if succeeds" test $rc -eq 0
check "it prints the add's result line" grep -q "^AddPavlixPrinterExt: PVX_OK (0x10001)$" <<<"$out"
check "and the predicted printer" grep -q '^  printer "New One": added (port "FILE:", driver "Ryn Mox 4200")$' <<<"$out"
print_state >"$work/state.after"
check "the what-if changes nothing of the print registry or the spool folders" \
  cmp -s "$work/state.before" "$work/state.after"
check "the what-if's capture is removed" test -z "$(temp_folders)"
run --show
check "Wine's spooler has no printer New One" bash -c '! grep -q "^  New One " <<<"$0"' "$out"
run --what-if --json --package "$package" '/t FILE: /q q /p "New One"'
check "--what-if --json prints one document with the changes" \
  grep -q '^  "changes": \[$' <<<"$out"
check "and its first line opens it" test "$(head -1 <<<"$out")" = "{"
run --what-if --machine 'C:\m' --package "$package" '/t FILE: /q q /p "New One"'
check "--what-if refuses --machine on Windows" test $rc -eq 2

# ---- dravo-sim.exe on a capture of Wine is the native host on it ----
run --capture "$(winpath "$work/capture0")"
check "a capture of Wine's spooler" test $rc -eq 0
same "--show on a capture of Wine is the native host's" --machine "$work/capture0" --show
native --diff "$work/capture0" "$work/capture0"
want=$(changes "$out")
simulated --diff "$(winpath "$work/capture0")" "$(winpath "$work/capture0")"
check "--diff of a capture with itself is the native host's (but for the folders' names)" test "$(changes "$out")" = "$want"

# ---- prediction = reality ----
wine_driver_note="Wine's spooler keeps no DriverDateData, DriverVersionData, HardwareID, Manufacturer, OEM Url or Provider of a driver, and writes its own empty Previous Names"
wine_driver_values() {
  grep -Ev '^  driver "[^"]*" \([^)]*\): (DriverDateData|DriverVersionData|HardwareID|Manufacturer|OEM Url|Provider|Previous Names) '
}
step=0
rehearse() { # NAME HOST-ARGUMENTS...: what-if on the live machine, the real run, --diff of captures around it
  local name=$1; shift
  step=$((step + 1))
  local before="$work/before$step" after="$work/after$step"
  run --what-if "$@"
  local predicted predicted_rc=$rc; predicted=$(changes "$out")
  check "$name: the what-if prints its changes" test -n "$predicted"
  run --capture "$(winpath "$before")"
  run "$@"
  ran=$out
  check "$name: the real run ends as the what-if predicted (exit $predicted_rc)" test $rc -eq $predicted_rc
  run --capture "$(winpath "$after")"
  run --diff "$(winpath "$before")" "$(winpath "$after")"
  check "$name: dravo-host.exe --diff compares the captures" test $rc -eq 0
  local happened; happened=$(changes "$out")
  if [ "$predicted" = "$happened" ]; then
    check "$name: the what-if predicts what the run did" true
  else
    out=$(diff <(echo "$predicted") <(echo "$happened"))
    check "$name: the what-if predicts what the run did, but for the driver values Wine does not keep" \
      test "$(tail -n +2 <<<"$predicted" | wine_driver_values)" = "$(tail -n +2 <<<"$happened" | wine_driver_values)"
    skip "$name: the what-if predicts what the run did, line for line" "$wine_driver_note"
  fi
}
rehearse "add on a local port" --package "$package" '/t FILE: /q q /p "New One"'
rehearse "--upgrade-driver" --package "$newer" --upgrade-driver
# Wine's EnumJobsW fails, so the kit deletes no printer there and the upgrade in place stops before
# it changes anything; the capture records that the jobs cannot be listed, and the what-if must
# predict the same refusal.
rehearse "--upgrade-in-place" --package "$newest" --upgrade-in-place --listing 'C:\upgrade.xml'
check "--upgrade-in-place: Wine's spooler lists no jobs, so no printer is deleted" \
  grep -q "^upgrade in place: failed at DeleteAllPavlixPrinters" <<<"$ran"
# Wine's spooler renames a printer in place: its registry key keeps the old name and only its Name
# value changes, where Windows (and the simulated spooler) moves the printer to a key of the new
# name with its printer data. The prediction then names the printer removed and added; what the
# run did on Wine, with the new name for the old key's, must be part of it.
wine_rename_note="Wine's spooler renames a printer by its Name value and keeps the registry key of the old name"
modify_line='/m "New One" /p "New Two" /l FR'
run --what-if --package "$newest" "$modify_line"
predicted=$(changes "$out")
check "modify: the what-if predicts the rename" grep -q '^  printer "New Two": added (port "FILE:", driver "Ryn Mox 4200")$' <<<"$predicted"
check "modify: and the old name gone" grep -q '^  printer "New One": removed$' <<<"$predicted"
run --capture "$(winpath "$work/before-modify")"
run --package "$newest" "$modify_line"
check "modify: the real run succeeds" test $rc -eq 0
run --capture "$(winpath "$work/after-modify")"
run --diff "$(winpath "$work/before-modify")" "$(winpath "$work/after-modify")"
happened=$(tail -n +2 <<<"$(changes "$out")" | grep -v '^  printer "New One": Name "New One" -> "New Two"$' |
           sed 's/^  printer data "New One":/  printer data "New Two":/' | wine_driver_values)
check "modify: Wine renamed the printer" grep -q '^  printer "New One": Name "New One" -> "New Two"$' <<<"$out"
missing=$(comm -13 <(tail -n +2 <<<"$predicted" | LC_ALL=C sort) <(LC_ALL=C sort <<<"$happened"))
out="not predicted: $missing"
check "modify: every change of the run on Wine was predicted, the old key read as the new one" test -z "$missing"
skip "modify: the what-if predicts what the run did, line for line" "$wine_rename_note"
check "no capture of a what-if is left behind" test -z "$(temp_folders)"

finish host_wine_sim_test
