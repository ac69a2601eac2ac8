#!/usr/bin/env bash
# Runs a Windows x64 test program under Wine's 64-bit loader, with one throwaway prefix per
# build folder and Wine's own messages silenced.
# Usage: run.sh [LOADER] PROGRAM.exe [ARGS...]   (the build passes the loader it found)
set -eu
loader=""
case "$1" in */wine64|*/wine) loader="$1"; shift ;; esac
exe="$1"; shift
build_dir=$(cd "$(dirname "$exe")" && pwd)
while [ "$build_dir" != / ] && [ ! -f "$build_dir/CMakeCache.txt" ]; do build_dir=$(dirname "$build_dir"); done
export WINEPREFIX="${KIT_WINEPREFIX:-$build_dir/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
[ -n "$loader" ] || loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader=$(command -v wine64 || command -v wine)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$loader" wineboot -i >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
fi
exec "$loader" "$exe" "$@"
