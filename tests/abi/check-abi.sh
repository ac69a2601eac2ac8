#!/usr/bin/env bash
# The x86 interface of the kit, checked where 32-bit code cannot run:
#   - records.c asserts the size and every field offset of the headers' records, compiled by the
#     i686 and x86_64 Windows cross compilers and by the native compiler;
#   - calls.c calls every export of Dravo.dll and Selvin.dll through the headers and is linked
#     for i686 against import libraries made from the x86 DLLs of the dist folder: each export
#     is imported under the stdcall name its symbols file gives the library's function
#     ("_Name@N", N the argument bytes it pops), so a prototype whose arguments add up to
#     another N stays unresolved and fails the link. Every export must be called.
# Then a doctored copy of the headers shows that each check refuses what it guards against.
# Usage: tests/abi/check-abi.sh [DIST]   (after make dist: DIST/x86 and DIST/symbols/x86)
set -uo pipefail
cd "$(dirname "$0")/../.."
dist=${1:-dist}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cflags=(-std=c11 -Wall -Wextra -Werror)
compilers="gcc i686-w64-mingw32-gcc x86_64-w64-mingw32-gcc"
fail=0
problem() { echo "check-abi: $*" >&2; fail=1; }

# records <include folder> <compiler>: compiles records.c against the headers there.
records() { "$2" "${cflags[@]}" -I "$1" -c tests/abi/records.c -o "$scratch/records.o" 2>"$scratch/records.log"; }
for cc in $compilers; do
  records include "$cc" || { problem "record layouts differ for $cc:"; grep error "$scratch/records.log" >&2; }
done

# ---- import libraries of the x86 DLLs, with the stdcall names of their functions ----
for lib in Dravo Selvin; do
  dll="$dist/x86/$lib.dll" sym="$dist/symbols/x86/$lib.dll.debug"
  [ -f "$dll" ] && [ -f "$sym" ] || { echo "check-abi: $dll or $sym is missing; run make dist first" >&2; exit 1; }
  i686-w64-mingw32-objdump -p "$dll" |
    awk '/\[Ordinal\/Name Pointer\] Table/ { t = 1; next } t && /^[[:space:]]*\[/ { print $NF; next } t { t = 0 }' \
    >"$scratch/$lib.exports"
  [ -s "$scratch/$lib.exports" ] || problem "$dll exports nothing"
  i686-w64-mingw32-nm --defined-only "$sym" | awk '$2 == "T" && $3 ~ /@[0-9]+$/ { print substr($3, 2) }' >"$scratch/$lib.stdcall"
  { echo "LIBRARY $lib.dll"; echo EXPORTS
    while read -r name; do
      decorated=$(grep -m1 -x -- "$name@[0-9]*" "$scratch/$lib.stdcall")
      if [ -n "$decorated" ]; then echo "  $decorated"; else echo "  $name"; fi
    done <"$scratch/$lib.exports"; } >"$scratch/$lib.def"
  i686-w64-mingw32-dlltool --kill-at -d "$scratch/$lib.def" -D "$lib.dll" -l "$scratch/lib$lib.a" ||
    problem "no import library for $dll"
done

# calls <include folder>: compiles and links calls.c for i686 (no stdcall fix-up: a name must match).
calls() {
  i686-w64-mingw32-gcc "${cflags[@]}" -I "$1" -c tests/abi/calls.c -o "$scratch/calls.o" 2>"$scratch/calls.log" &&
    i686-w64-mingw32-gcc "$scratch/calls.o" -L "$scratch" -lDravo -lSelvin -Wl,--disable-stdcall-fixup \
      -o "$scratch/calls.exe" 2>>"$scratch/calls.log"
}
if calls include; then
  # Every export is called: the object refers to each by name.
  i686-w64-mingw32-nm -u "$scratch/calls.o" | awk '{ print $2 }' | sed 's/^_//; s/@[0-9]*$//' | sort -u >"$scratch/called"
  for lib in Dravo Selvin; do
    for name in $(sort "$scratch/$lib.exports" | comm -23 - "$scratch/called"); do
      problem "tests/abi/calls.c does not call $name of $lib.dll"
    done
  done
else
  problem "the headers' prototypes do not match the x86 DLLs:"; grep -E 'error|undefined' "$scratch/calls.log" >&2
fi

# ---- each check refuses a header that breaks what it guards ----
# doctored <name> <header> <sed expression> <check> <compiler or -> <expected text>
doctored() {
  local name=$1 header=$2 edit=$3 check=$4 cc=$5 want=$6 dir="$scratch/$1"
  mkdir -p "$dir" && cp include/*.h "$dir/" && sed -i "$edit" "$dir/$header"
  cmp -s "include/$header" "$dir/$header" && { problem "$name: the edit no longer applies to $header"; return; }
  if [ "$check" = records ]; then records "$dir" "$cc"; else calls "$dir"; fi
  local rc=$? log="$scratch/$check.log"
  [ $rc != 0 ] && grep -q -- "$want" "$log" || problem "$name: a doctored $header is not refused with \"$want\""
}
doctored extra-field dravo.h 's/LONG Type;/LONG Type; LONG Spare;/' records i686-w64-mingw32-gcc "PVX_PORT_SETUP.Name is not at"
doctored pointer-64 dravo.h 's/LPWSTR QueueName;/DWORD QueueName;/' records x86_64-w64-mingw32-gcc "DriverName is not at"
doctored pointer-native dravo.h 's/LPWSTR QueueName;/DWORD QueueName;/' records gcc "DriverName is not at"
doctored wider-argument selvin.h 's/R_MonitorsEnum(LPSTR buffer, DWORD size)/R_MonitorsEnum(LPSTR buffer, unsigned long long size)/' \
  calls - "R_MonitorsEnum@12"
doctored wider-pointer dravo.h 's/IsPrinterNameInUse(LPCWSTR printerName)/IsPrinterNameInUse(unsigned long long printerName)/' \
  calls - "IsPrinterNameInUse@8"

if [ $fail = 0 ]; then
  echo "check-abi: records laid out alike by $(wc -w <<<"$compilers") compilers; $(cat "$scratch"/*.exports | wc -l) x86 exports match their prototypes"
fi
exit $fail
