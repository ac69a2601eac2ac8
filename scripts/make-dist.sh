#!/usr/bin/env bash
# Collects the Windows deliverables from the cross builds into dist/x86 and dist/x64 (and the
# reference hosts into dist/tools), and packs the kit for administrators and installer authors
# into dist/ryntam-kit-<version>.zip: x86/, x64/ and tools/ as in dist, include/ with the C
# headers and a README. The binaries ship stripped; their debug information goes into
# dist/ryntam-kit-<version>-symbols.zip (and dist/symbols), one <file>.debug per binary, which
# the binary names with its checksum (.gnu_debuglink): a debugger reading a crash dump of a
# shipped binary finds its symbols there. scripts/check-kit.sh then checks both archives.
#
# The same commit gives the same archives, byte for byte, wherever it is checked out: every
# time in them is the commit's (SOURCE_DATE_EPOCH when set), and so are the files' order and modes.
set -euo pipefail
cd "$(dirname "$0")/.."
# The commit's time: objcopy writes it as the stripped binaries' PE time stamp, zip as the
# entries' times.
export TZ=UTC
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=$(date -d 2026-01-01 +%s)
fi
export SOURCE_DATE_EPOCH
rm -rf dist && mkdir -p dist/x86 dist/x64
copy() { # build-dir file target-dir [new-name]
  local src
  src=$(find "build/$1" -name "$2" -not -path '*/CMakeFiles/*' -not -path '*/tests/*' | head -n 1)
  if [ -z "$src" ]; then echo "make-dist: $2 was not built in build/$1" >&2; exit 1; fi
  cp "$src" "dist/$3/${4:-$2}"
}
copy mingw-x86 Dravo.dll x86
copy mingw-x64 Dravo.dll x64
for extra in scripts/dist.d/*.sh; do [ -f "$extra" ] && . "$extra"; done

# ---- the symbols ----
binaries=$(cd dist && find x86 x64 tools -type f \( -iname '*.dll' -o -iname '*.exe' \) | LC_ALL=C sort)
for f in $binaries; do
  case "$f" in x86/* | tools/x86/*) objcopy=i686-w64-mingw32-objcopy ;; *) objcopy=x86_64-w64-mingw32-objcopy ;; esac
  mkdir -p "dist/symbols/$(dirname "$f")"
  "$objcopy" --only-keep-debug "dist/$f" "dist/symbols/$f.debug"
  "$objcopy" --strip-all "dist/$f"
  "$objcopy" --add-gnu-debuglink="dist/symbols/$f.debug" "dist/$f"
done
ls -l dist/x86 dist/x64 dist/tools/x86 dist/tools/x64

# ---- the kit archive ----
version=$(sed -n 's/^#define KIT_VERSION_TEXT "\(.*\)"$/\1/p' common/kit_version.h)
[ -n "$version" ] || { echo "make-dist: no KIT_VERSION_TEXT in common/kit_version.h" >&2; exit 1; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r dist/x86 dist/x64 dist/tools "$stage/"
mkdir "$stage/include" && cp include/*.h "$stage/include/"
{ sed "s/@VERSION@/$version/g" scripts/kit-readme.txt
  (cd "$stage" && find x86 x64 tools include -type f | LC_ALL=C sort | sed 's/^/  /'); } >"$stage/README.txt"
# The same files give the same archive: the commit's time, fixed order and modes, no extra fields.
pack() { # folder archive entry...: the entries of the folder, as they are named there
  local dir=$1 zip=$2; shift 2
  find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  find "$dir" -type f -exec chmod 0644 {} +
  (cd "$dir" && find "$@" -type f | LC_ALL=C sort | zip -X -q -@ "$OLDPWD/$zip")
}
archive="dist/ryntam-kit-$version.zip"
symbols="dist/ryntam-kit-$version-symbols.zip"
pack "$stage" "$archive" README.txt x86 x64 tools include
pack dist/symbols "$symbols" x86 x64 tools
echo "make-dist: $archive, $symbols"
scripts/check-kit.sh "$archive"
