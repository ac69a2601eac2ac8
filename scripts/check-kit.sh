#!/usr/bin/env bash
# Checks the kit archive that scripts/make-dist.sh writes:
#   - its name carries the kit's version (common/kit_version.h);
#   - it holds README.txt (with the administrators' capture-and-rehearse section), include/ with every C header of include/, x86/ and x64/ with every
#     deliverable and tools/ with the reference hosts: the files of dist/x86, dist/x64 and
#     dist/tools, byte for byte, and at least the required ones below; nothing else;
#   - every library and program carries a version resource whose file version (numbers and
#     text) and product version are the kit's, and whose original file name is its own;
#   - the x86 and x64 Selvin.dll carry the same resources (the wizard's dialogs, icon and logo);
#   - every library and program is built for the machine of its folder (x86: i386, x64: x86-64),
#     a program for the console subsystem, a library as a DLL; with ASLR (relocatable, dynamic
#     base) and DEP (NX compatible), and on x64 high-entropy ASLR; it imports only libraries of
#     the system (no runtime DLL of the compiler, nothing of the kit);
#   - no binary carries debug sections: each names its symbols file <file>.debug and that file's
#     checksum (.gnu_debuglink), and ryntam-kit-<version>-symbols.zip beside the archive holds
#     exactly those files, each with the debug information, under the binaries' folder names.
# Usage: scripts/check-kit.sh dist/ryntam-kit-<version>.zip [dist folder]
set -uo pipefail
cd "$(dirname "$0")/.."
archive=${1:?usage: check-kit.sh ARCHIVE [DIST]}
dist=${2:-$(dirname "$archive")}
required="README.txt x86/Dravo.dll x86/Selvin.dll x86/RynTamGPM86.exe
          x64/Dravo.dll x64/Selvin.dll x64/RynTamGPM64.exe x64/ryntamid.dll x64/ryngdicp.exe
          tools/x86/dravo-host.exe tools/x64/dravo-host.exe tools/x86/selvin-host.exe tools/x64/selvin-host.exe
          tools/x64/dravo-sim.exe"
field() { sed -n "s/^#define $1 \(.*\)$/\1/p" common/kit_version.h | tr -d '"'; }
version=$(field KIT_VERSION_TEXT)
numbers="$(field KIT_VERSION_MAJOR), $(field KIT_VERSION_MINOR), $(field KIT_VERSION_BUILD), $(field KIT_VERSION_REVISION)"
product=$(field KIT_PRODUCT_VERSION_TEXT)
fail=0
problem() { echo "check-kit: $*" >&2; fail=1; }

[ -f "$archive" ] || { echo "check-kit: no archive $archive" >&2; exit 1; }
[ "$(basename "$archive")" = "ryntam-kit-$version.zip" ] || problem "$archive is not named for version $version"

listed=$(unzip -Z1 "$archive" | grep -v '/$' | LC_ALL=C sort)
expected=$( { echo README.txt; for h in include/*.h; do echo "$h"; done
              (cd "$dist" && find x86 x64 tools -type f); } | LC_ALL=C sort)
for f in $required; do grep -qx -- "$f" <<<"$listed" || problem "$archive lacks $f"; done
while read -r f; do [ -n "$f" ] && problem "$archive lacks $f"; done < <(comm -13 <(echo "$listed") <(echo "$expected"))
while read -r f; do [ -n "$f" ] && problem "$archive holds $f, which is no part of the kit"; done < <(comm -23 <(echo "$listed") <(echo "$expected"))

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
unzip -q "$archive" -d "$out" || problem "$archive cannot be unpacked"
for f in $(cd "$dist" && find x86 x64 tools -type f); do
  [ -f "$out/$f" ] && ! cmp -s "$dist/$f" "$out/$f" && problem "$f in $archive differs from $dist/$f"
done
for h in include/*.h; do [ -f "$out/$h" ] && ! cmp -s "$h" "$out/$h" && problem "$h in $archive differs from the tree"; done
grep -q "version $version" "$out/README.txt" 2>/dev/null || problem "README.txt does not name version $version"
# The administrators' section: capture a server, rehearse on the copy.
for phrase in "dravo-host.exe --what-if --package" "dravo-host.exe --capture C:\\capture" "dravo-sim.exe --machine" \
  "dravo-host.exe --diff"; do
  grep -qF -- "$phrase" "$out/README.txt" 2>/dev/null || problem "README.txt lacks the administrators' section (\"$phrase\")"
done

# The version resource of each binary, as windres decompiles it.
for f in $(cd "$out" && find x86 x64 tools -type f \( -iname '*.dll' -o -iname '*.exe' \) | sort); do
  case "$f" in x86/* | tools/x86/*) windres=i686-w64-mingw32-windres ;; *) windres=x86_64-w64-mingw32-windres ;; esac
  rc=$("$windres" -i "$out/$f" -O rc 2>/dev/null | tr -d '\r')
  grep -q "^ *FILEVERSION $numbers\$" <<<"$rc" || problem "$f: FILEVERSION is not $numbers"
  grep -q "VALUE \"FileVersion\", \"$version\"" <<<"$rc" || problem "$f: FileVersion is not \"$version\""
  grep -q "VALUE \"ProductVersion\", \"$product\"" <<<"$rc" || problem "$f: ProductVersion is not \"$product\""
  name=$(basename "$f")
  grep -qi "VALUE \"OriginalFilename\", \"$name\"" <<<"$rc" || problem "$f: OriginalFilename is not \"$name\""
done

# Both Selvin builds carry the same resources.
if [ -f "$out/x86/Selvin.dll" ] && [ -f "$out/x64/Selvin.dll" ]; then
  i686-w64-mingw32-windres -i "$out/x86/Selvin.dll" -O rc -o "$out/selvin86.rc" 2>/dev/null
  x86_64-w64-mingw32-windres -i "$out/x64/Selvin.dll" -O rc -o "$out/selvin64.rc" 2>/dev/null
  dialogs=$(grep -c ' DIALOGEX ' "$out/selvin64.rc" 2>/dev/null)
  [ "${dialogs:-0}" -eq 50 ] || problem "x64/Selvin.dll carries ${dialogs:-0} dialogs, not 50"
  cmp -s "$out/selvin86.rc" "$out/selvin64.rc" || problem "x86/Selvin.dll and x64/Selvin.dll carry different resources"
fi

# ---- release checks: machine, subsystem, ASLR and DEP, imports, symbols ----
# The libraries a Windows installation has; anything else would have to ship beside the kit.
system_dlls=" $(echo advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll \
  oleaut32.dll psapi.dll setupapi.dll shell32.dll shlwapi.dll user32.dll version.dll winspool.drv ws2_32.dll) "
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }  # file offset
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
hexbytes() { od -An -v -tx1 | tr -d ' \n'; }       # stdin, as hex in file order
symbols=${archive%.zip}-symbols.zip
if [ ! -f "$symbols" ]; then
  problem "no symbols archive $symbols"
else
  mkdir "$out/symbols"
  unzip -q "$symbols" -d "$out/symbols" || problem "$symbols cannot be unpacked"
  for d in $(cd "$out/symbols" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); do
    [ -f "$out/${d%.debug}" ] && [[ $d == *.debug ]] || problem "$symbols holds $d, which belongs to no binary of the kit"
  done
fi
for f in $(cd "$out" && find x86 x64 tools -type f \( -iname '*.dll' -o -iname '*.exe' \) | LC_ALL=C sort); do
  bin="$out/$f"
  case "$f" in
    x86/* | tools/x86/*) objdump=i686-w64-mingw32-objdump machine=332 magic=267 wide=0 ;;  # i386, PE32
    *) objdump=x86_64-w64-mingw32-objdump machine=34404 magic=523 wide=1 ;;             # x86-64, PE32+
  esac
  pe=$(u32 "$bin" 60)
  if [ "$(od -An -c -j "$pe" -N4 "$bin" | tr -d ' ')" != 'PE\0\0' ]; then problem "$f is no PE image"; continue; fi
  [ "$(u16 "$bin" $((pe + 4)))" = "$machine" ] && [ "$(u16 "$bin" $((pe + 24)))" = "$magic" ] ||
    problem "$f: machine type $(printf '0x%x' "$(u16 "$bin" $((pe + 4)))"), not the one of its folder"
  characteristics=$(u16 "$bin" $((pe + 22)))
  subsystem=$(u16 "$bin" $((pe + 24 + 68)))
  dllflags=$(u16 "$bin" $((pe + 24 + 70)))
  case "$f" in
    *.exe) [ $((characteristics & 0x2000)) = 0 ] || problem "$f: a program built as a DLL"
           [ "$subsystem" = 3 ] || problem "$f: subsystem $subsystem, not a console program (3)" ;;
    *)     [ $((characteristics & 0x2000)) != 0 ] || problem "$f: a library not built as a DLL"
           [ "$subsystem" = 2 ] || [ "$subsystem" = 3 ] || problem "$f: subsystem $subsystem, not a Windows one (2 or 3)" ;;
  esac
  [ $((dllflags & 0x40)) != 0 ] && [ $((characteristics & 0x1)) = 0 ] || problem "$f: not built with ASLR (dynamic base, relocations)"
  [ $((dllflags & 0x100)) != 0 ] || problem "$f: not built with DEP (NX compatible)"
  [ $wide = 0 ] || [ $((dllflags & 0x20)) != 0 ] || problem "$f: not built with high-entropy ASLR"

  headers=$("$objdump" -p "$bin" 2>/dev/null)
  for dll in $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z'); do
    [[ $system_dlls == *" $dll "* ]] || problem "$f imports $dll, which is no library of the system"
  done

  sections=$("$objdump" -h "$bin" 2>/dev/null | awk '$1 ~ /^[0-9]+$/ { print $2 }')
  debug=$(grep -E '^(\.z?debug|/[0-9])' <<<"$sections" | tr '\n' ' ')
  [ -z "$debug" ] || problem "$f carries debug sections: $debug"
  link=$("$objdump" -s -j .gnu_debuglink "$bin" 2>/dev/null | sed -n 's/^ [0-9a-f]\+ \(.\{35\}\).*/\1/p' | tr -d ' \n')
  if [ -z "$link" ]; then problem "$f names no symbols file (.gnu_debuglink)"; continue; fi
  name=""; i=0  # the file name, up to its NUL
  while [ $i -lt ${#link} ] && [ "${link:i:2}" != 00 ]; do name+="\\x${link:i:2}"; i=$((i + 2)); done
  name=$(printf "$name")
  want=$(basename "$f").debug
  [ "$name" = "$want" ] || { problem "$f names the symbols file \"$name\", not \"$want\""; continue; }
  sym="$out/symbols/$f.debug"
  if [ ! -f "$sym" ]; then problem "$f: no symbols file $f.debug in $symbols"; continue; fi
  [ "$(gzip -c "$sym" | tail -c 8 | head -c 4 | hexbytes)" = "${link: -8}" ] ||
    problem "$f: the checksum of $f.debug is not the one the binary names"
  "$objdump" -h "$sym" 2>/dev/null | grep -q ' \.debug_info ' || problem "$f: $f.debug holds no debug information"
done

if [ $fail = 0 ]; then
  echo "check-kit: $archive: $(wc -l <<<"$listed") files, every binary at version $version, stripped, its symbols in $symbols"
fi
exit $fail
