#!/usr/bin/env bash
# The command-line host never loses a saved machine: a folder that does not exist is an error
# unless --new-machine is given, a machine file that cannot be read is reported by file and line
# (exit 2) and left byte for byte as it was, and a good machine is loaded and saved again.
set -uo pipefail
host=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}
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

echo "host_machine_test: $passed passed, $failed failed"
[ $failed -eq 0 ]
