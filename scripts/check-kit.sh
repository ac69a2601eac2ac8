#!/usr/bin/env bash
# Checks the kit archive that scripts/make-dist.sh writes:
#   - its name carries the kit's version (common/kit_version.h);
#   - it holds README.txt, include/ with every C header of include/, x86/ and x64/ with every
#     deliverable and tools/ with the reference hosts: the files of dist/x86, dist/x64 and
#     dist/tools, byte for byte, and at least the required ones below; nothing else;
#   - every library and program carries a version resource whose file version (numbers and
#     text) and product version are the kit's, and whose original file name is its own;
#   - the x86 and x64 Selvin.dll carry the same resources (the wizard's dialogs, icon and logo).
# Usage: scripts/check-kit.sh dist/ryntam-kit-<version>.zip [dist folder]
set -uo pipefail
cd "$(dirname "$0")/.."
archive=${1:?usage: check-kit.sh ARCHIVE [DIST]}
dist=${2:-$(dirname "$archive")}
required="README.txt x86/Dravo.dll x86/Selvin.dll x64/Dravo.dll x64/Selvin.dll x64/ryntamid.dll x64/ryngdicp.exe
          tools/x86/dravo-host.exe tools/x64/dravo-host.exe tools/x86/selvin-host.exe tools/x64/selvin-host.exe"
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

if [ $fail = 0 ]; then
  echo "check-kit: $archive: $(wc -l <<<"$listed") files, every binary at version $version"
fi
exit $fail
