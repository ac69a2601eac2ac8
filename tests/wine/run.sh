#!/usr/bin/env bash
# Runs a Windows test program under Wine, with one throwaway prefix per build folder and Wine's
# own messages silenced. The x64 build passes Wine's 64-bit loader (wine64), the x86 build its
# 32-bit loader (wine): a 32-bit program then runs in a 64-bit prefix, as a 32-bit installer does
# on 64-bit Windows. A new prefix is always made by the 64-bit loader, so that it is a 64-bit one
# whichever loader runs the program.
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
boot=/usr/lib/wine/wine64
[ -x "$boot" ] || boot=$(command -v wine64 || echo "$loader")
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  if [ -n "${KIT_WINE_TEMPLATE:-}" ] && [ -f "$KIT_WINE_TEMPLATE/system.reg" ]; then
    # The emulated guest (scripts/wow64-guest.sh) holds a prefix made once: a new one is a
    # throwaway overlay over it, which takes no time where a wineboot takes minutes.
    # Its changes go to the guest's disk: Wine keeps a file's DOS attributes (hidden, system) in
    # extended attributes, which the guest's /tmp (a tmpfs) does not hold.
    upper=$(mktemp -d /var/tmp/kit-prefix.XXXXXX)
    mkdir -p "$upper/upper" "$upper/work"
    mount -t overlay overlay -o "lowerdir=$KIT_WINE_TEMPLATE,upperdir=$upper/upper,workdir=$upper/work" "$WINEPREFIX"
  else
    "$boot" wineboot -i >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
  fi
fi
exec "$loader" "$exe" "$@"
