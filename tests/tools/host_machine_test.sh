#!/usr/bin/env bash
# The command-line host never loses a saved machine: a folder that does not exist is an error
# unless --new-machine is given, a machine file that cannot be read is reported by file and line
# (exit 2) and left byte for byte as it was, and a good machine is loaded and saved again.
set -uo pipefail
host=$1
. "$(dirname "$0")/host_test_lib.sh"
m="$scratch/machine"

out=$("$host" --machine "$m" '/p "Office Plotter"' 2>&1); rc=$?
check "a missing folder is an error" test $rc -eq 2
check "the error says how to make one" grep -q -- "--new-machine" <<<"$out"
check "no folder is made" test ! -e "$m"

out=$("$host" --new-machine --machine "$m" '/p "Office Plotter"' 2>&1); rc=$?
check "--new-machine makes a sample machine" test -f "$m/machine.txt"
check "the sample machine has the printer" grep -q "IsPrinterNameInUse" <<<"$out"

# A second run with --new-machine uses the saved machine, it does not replace it.
sed -i 's/PLOTROOM/EDITED-PC/' "$m/machine.txt"
"$host" --new-machine --machine "$m" '/p "Office Plotter"' >/dev/null 2>&1
check "--new-machine keeps a saved machine" grep -q "EDITED-PC" "$m/machine.txt"

# One broken line: an error naming the file and line; the folder is left as it was.
awk 'NR == 3 { print "computer"; next } { print }' "$m/machine.txt" >"$scratch/broken.txt"
cp "$scratch/broken.txt" "$m/machine.txt"
before=$(cd "$m" && find . -type f -exec sha256sum {} + | sort)
for flag in "" "--new-machine"; do
  out=$("$host" $flag --machine "$m" '/p "Office Plotter"' 2>&1); rc=$?
  check "a broken machine is an error ($flag)" test $rc -eq 2
  check "the error names the file and line ($flag)" grep -q "machine.txt:3:" <<<"$out"
  check "the broken machine is left byte for byte ($flag)" cmp -s "$scratch/broken.txt" "$m/machine.txt"
  after=$(cd "$m" && find . -type f -exec sha256sum {} + | sort)
  check "nothing else in the folder changed ($flag)" test "$before" = "$after"
done

# Malformed, unknown or incomplete options: the usage on stderr, exit 2, no crash, no machine.
for args in "--mode abc|/p x" "--mode 0x100000000|/p x" "--mode -1|/p x" "--mode 12abc|/p x" "--bogus|/p x" \
            "--os win95|/p x" "/p x|/p y" "--machine" "--package" "--mode" "--os"; do
  IFS='|' read -r -a argv <<<"$args"
  err=$("$host" --new-machine --machine "$scratch/bad" "${argv[@]}" 2>&1 >/dev/null); rc=$?
  check "'$args' exits 2" test $rc -eq 2
  check "'$args' says what is wrong" grep -q "^dravo-host: ." <<<"$err"
  check "'$args' prints the usage" grep -q "^Usage: dravo-host" <<<"$err"
  check "'$args' makes no machine" test ! -e "$scratch/bad"
done
check "the usage ends with a line feed" test "$("$host" --help 2>&1 | tail -c 1 | od -An -tx1 | tr -d ' ')" = 0a
out=$("$host" --new-machine --machine "$scratch/modes" --mode 0x10 '/v' 2>&1); rc=$?
check "--mode takes a hexadecimal number" grep -q "^ParseCommandLine: " <<<"$out"

# The sample machine: a 64-bit Windows 10 workstation by default, the 32-bit Windows 7 on request;
# the sample printers' driver is installed in every environment the system prints through.
"$host" --new-machine --machine "$scratch/w10" --show >"$scratch/w10.txt" 2>&1
os_of() { awk -F'\t' '$1 == "os" { print $2, $3, $4, "arch", $9 }' "$1/machine.txt"; }
check "the sample machine is Windows 10 22H2 x64" test "$(os_of "$scratch/w10")" = "10 0 19045 arch 9"
check "with the plotter driver for x64" grep -q "Ryntam Plotter 500 .*Windows x64 " "$scratch/w10.txt"
check "and for x86" grep -q "Ryntam Plotter 500 .*Windows NT x86 " "$scratch/w10.txt"
check "the driver has its data file" grep -q 'Data File.*x64\\\\3\\\\rynplot.gpd' "$scratch/w10/machine.txt"
check "and its configuration file" grep -q 'Configuration File.*x64\\\\3\\\\rynplotui.dll' "$scratch/w10/machine.txt"
"$host" --new-machine --os win7-x86 --machine "$scratch/w7" --show >"$scratch/w7.txt" 2>&1
check "--os win7-x86 is Windows 7 SP1 on x86" test "$(os_of "$scratch/w7")" = "6 1 7601 arch 0"
check "with no x64 driver" bash -c '! grep -q "Windows x64" "$1"' _ "$scratch/w7.txt"

# A capture of a server whose spooler was down: --show says so and shows what the registry holds.
"$host" --new-machine --machine "$scratch/down" --show >/dev/null 2>&1
awk -F'\t' 'BEGIN { OFS = "\t" } $1 == "service" && $2 == "Spooler" { $4 = 1 } { print }' "$scratch/down/machine.txt" \
  >"$scratch/down.txt" && mv "$scratch/down.txt" "$scratch/down/machine.txt"
out=$("$host" --machine "$scratch/down" --show 2>&1)
check "a stopped spooler is named" grep -q '^the spooler is not running (stopped): the printers, ports and drivers as the registry holds them$' <<<"$out"
check "with the printers the registry holds" grep -q '^printers (3):$' <<<"$out"
check "and the ports" grep -q '^ports (10):$' <<<"$out"
check "and the drivers" grep -q '^  Ryntam Plotter 500 .*Windows x64 ' <<<"$out"
check "--json says it too" grep -q '"spooler": "stopped"' <<<"$("$host" --machine "$scratch/down" --show --json)"

finish host_machine_test
