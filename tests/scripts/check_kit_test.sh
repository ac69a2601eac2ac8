#!/usr/bin/env bash
# The kit archive check refuses a damaged archive: from the archives that make dist wrote (the
# kit and its symbols), one copy per fault (a deliverable missing, a stray file, a library under
# another file's name, a header that differs from the tree; a binary with debug sections, without
# its symbols file or with one that does not match; a binary importing a library the system does
# not have, built without ASLR or DEP, for the other machine or subsystem), each of which
# scripts/check-kit.sh must refuse, naming the fault.
set -uo pipefail
cd "$(dirname "$0")/../.."
version=$(sed -n 's/^#define KIT_VERSION_TEXT "\(.*\)"$/\1/p' common/kit_version.h)
archive="dist/ryntam-kit-$version.zip"
symbols_archive="dist/ryntam-kit-$version-symbols.zip"
for a in "$archive" "$symbols_archive"; do
  [ -f "$a" ] || { echo "check_kit_test: $a is missing; run make dist first"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
pass=0; fail=0

# Fields of a binary's PE optional header, by offset: 68 the subsystem, 70 the DLL characteristics.
pe_field() { # file offset
  local pe; pe=$(od -An -tu4 -j 60 -N4 "$1" | tr -d ' ')
  od -An -tu2 -j $((pe + 24 + $2)) -N2 "$1" | tr -d ' '
}
set_pe_field() { # file offset value
  local pe; pe=$(od -An -tu4 -j 60 -N4 "$1" | tr -d ' ')
  printf "$(printf '\\%03o\\%03o' $(($3 & 255)) $(($3 >> 8)))" |
    dd of="$1" bs=1 seek=$((pe + 24 + $2)) conv=notrunc status=none
}
clear_dll_flag() { set_pe_field "$1" 70 $(($(pe_field "$1" 70) & ~$2)); }

# case <name> <expected message> <commands that damage the kit unpacked in the current folder;
#   $syms holds the symbols archive unpacked>
case_() {
  local name=$1 want=$2 damage=$3 dir="$scratch/$1"
  local copy="$dir/ryntam-kit-$version.zip" symbols="$dir/ryntam-kit-$version-symbols.zip"
  local tree="$dir/tree" syms="$dir/syms"
  mkdir -p "$tree" "$syms" && unzip -q "$archive" -d "$tree" && unzip -q "$symbols_archive" -d "$syms"
  if ! (cd "$tree" && eval "$damage"); then
    echo "check_kit_test: $name: the damage could not be done"; fail=$((fail + 1)); return
  fi
  (cd "$tree" && zip -X -q -r "$copy" .)
  if [ -d "$syms" ]; then (cd "$syms" && zip -X -q -r "$symbols" .); fi
  local out; out=$(scripts/check-kit.sh "$copy" dist 2>&1)
  if [ $? -ne 0 ] && grep -q -- "$want" <<<"$out"; then pass=$((pass + 1))
  else echo "check_kit_test: $name: not refused with \"$want\":"; echo "$out"; fail=$((fail + 1)); fi
}
case_ missing "lacks x64/ryntamid.dll" "rm x64/ryntamid.dll"
case_ helper "lacks x86/RynTamGPM86.exe" "rm x86/RynTamGPM86.exe"
case_ host "lacks tools/x86/dravo-host.exe" "rm tools/x86/dravo-host.exe"
case_ simulated-machine "lacks tools/x64/dravo-sim.exe" "rm tools/x64/dravo-sim.exe"
case_ stray "holds x86/notes.txt" "echo hi > x86/notes.txt"
case_ header "include/selvin.h in .* differs" "echo '/* changed */' >> include/selvin.h"
case_ swapped "x86/Selvin.dll: OriginalFilename" "cp x86/Dravo.dll x86/Selvin.dll"
# The release checks.
case_ debug-section "x64/RynTamGPM64.exe carries debug sections: .debug_info" \
  "x86_64-w64-mingw32-objcopy --add-section .debug_info=README.txt x64/RynTamGPM64.exe"
case_ no-link "x86/Selvin.dll names no symbols file" "i686-w64-mingw32-objcopy --remove-section .gnu_debuglink x86/Selvin.dll"
case_ no-symbols-file "x64/ryngdicp.exe: no symbols file" 'rm "$syms/x64/ryngdicp.exe.debug"'
case_ other-symbols "checksum of x86/Dravo.dll.debug is not" 'cp "$syms/x64/Dravo.dll.debug" "$syms/x86/Dravo.dll.debug"'
case_ stray-symbols "holds x86/notes.dll.debug, which belongs to no binary" 'touch "$syms/x86/notes.dll.debug"'
case_ no-symbols-archive "no symbols archive" 'rm -r "$syms"'
case_ foreign-import "x64/ryntamid.dll imports libgcc.dll, which is no library of the system" \
  "perl -pi -e 's/msvcrt\\.dll/libgcc.dll/gi' x64/ryntamid.dll && grep -q libgcc.dll x64/ryntamid.dll"
case_ no-aslr "x86/Dravo.dll: not built with ASLR" "clear_dll_flag x86/Dravo.dll 0x40"
case_ no-high-entropy "x64/Selvin.dll: not built with high-entropy ASLR" "clear_dll_flag x64/Selvin.dll 0x20"
case_ no-dep "x86/RynTamGPM86.exe: not built with DEP" "clear_dll_flag x86/RynTamGPM86.exe 0x100"
case_ machine "x86/RynTamGPM86.exe: machine type 0x8664" "cp x64/RynTamGPM64.exe x86/RynTamGPM86.exe"
case_ subsystem "x86/RynTamGPM86.exe: subsystem 2, not a console program" "set_pe_field x86/RynTamGPM86.exe 68 2"
# The archive as make dist wrote it passes.
if out=$(scripts/check-kit.sh "$archive" 2>&1); then pass=$((pass + 1))
else echo "check_kit_test: the real archive is refused:"; echo "$out"; fail=$((fail + 1)); fi
echo "check_kit_test: $pass passed, $fail failed"
[ $fail = 0 ]
