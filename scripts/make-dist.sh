#!/usr/bin/env bash
# Collects the Windows deliverables from the cross builds into dist/x86 and dist/x64 (and the
# reference hosts into dist/tools), and packs the kit for administrators and installer authors
# into dist/ryntam-kit-<version>.zip: x86/, x64/ and tools/ as in dist, include/ with the C
# headers and a README. scripts/check-kit.sh then checks
# the archive.
set -euo pipefail
cd "$(dirname "$0")/.."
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
ls -l dist/x86 dist/x64 dist/tools/x86 dist/tools/x64

# ---- the kit archive ----
version=$(sed -n 's/^#define KIT_VERSION_TEXT "\(.*\)"$/\1/p' common/kit_version.h)
[ -n "$version" ] || { echo "make-dist: no KIT_VERSION_TEXT in common/kit_version.h" >&2; exit 1; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r dist/x86 dist/x64 dist/tools "$stage/"
mkdir "$stage/include" && cp include/*.h "$stage/include/"
{ sed "s/@VERSION@/$version/g" scripts/kit-readme.txt
  (cd "$stage" && find x86 x64 tools include -type f | sort | sed 's/^/  /'); } >"$stage/README.txt"
# The same files give the same archive: fixed times and order, no extra fields.
export TZ=UTC
stamp=$(git log -1 --format=%cd --date=format-local:%Y%m%d%H%M.%S 2>/dev/null || echo 202601010000.00)
find "$stage" -exec touch -t "$stamp" {} +
archive="dist/ryntam-kit-$version.zip"
(cd "$stage" && find README.txt x86 x64 tools include -type f | LC_ALL=C sort | zip -X -q -@ "$OLDPWD/$archive")
echo "make-dist: $archive"
scripts/check-kit.sh "$archive"
