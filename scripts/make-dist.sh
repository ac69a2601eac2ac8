#!/usr/bin/env bash
# Collects the Windows deliverables from the cross builds into dist/x86 and dist/x64.
set -euo pipefail
cd "$(dirname "$0")/.."
rm -rf dist && mkdir -p dist/x86 dist/x64
copy() { # build-dir file target-dir [new-name]
  local src
  src=$(find "build/$1" -name "$2" -not -path '*/CMakeFiles/*' | head -n 1)
  if [ -z "$src" ]; then echo "make-dist: $2 was not built in build/$1" >&2; exit 1; fi
  cp "$src" "dist/$3/${4:-$2}"
}
copy mingw-x86 Dravo.dll x86
copy mingw-x64 Dravo.dll x64
for extra in scripts/dist.d/*.sh; do [ -f "$extra" ] && . "$extra"; done
ls -l dist/x86 dist/x64
