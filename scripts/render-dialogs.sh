#!/usr/bin/env bash
# Renders every dialog of dist/x64/Selvin.dll to a PNG, for people to look at the wizard's pages
# as its user sees them (the banner directive hidden, a plain band where the host draws its
# banner bitmaps): build/dialogs/dialog-<id>-<language>.png, and build/dialogs/index.html, one
# page that shows them all with id, language and size, for a translator to review at a glance.
# Runs the library under Wine on a virtual X display (Xvfb); the CJK texts need a font with those
# characters. Not part of `make test`: nothing compares the pictures. Make target:
# `make render-dialogs` (after `make dist`).
# Usage: scripts/render-dialogs.sh [library] [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
dll=$(realpath "${1:-dist/x64/Selvin.dll}")
out=$(mkdir -p "${2:-build/dialogs}" && realpath "${2:-build/dialogs}")
[ -f "$dll" ] || { echo "render-dialogs: $dll is missing; run make dist first" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
x86_64-w64-mingw32-g++-posix -std=c++17 -O1 -static -o "$work/dialog_shot.exe" \
  scripts/render-dialogs/dialog_shot.cpp -lgdi32 -luser32

# A display of our own: the first free number from 90 on.
display=90
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

export DISPLAY=":$display" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${KIT_WINEPREFIX:-$PWD/build/dialogs-wineprefix}"
loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader=$(command -v wine64 || command -v wine)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$loader" wineboot -i >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
fi
# The pages name Windows' CJK fonts; Wine draws them with the CJK font the render group installs.
for font in "MS Mincho" "SimHei" "MingLiU"; do
  "$loader" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /t REG_SZ /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1 || true
done
rm -f "$out"/dialog-*.bmp "$out"/dialog-*.png "$out"/index.html
"$loader" "$work/dialog_shot.exe" "Z:${dll//\//\\}" "Z:${out//\//\\}"
/usr/lib/wine/wineserver -k 2>/dev/null || true
convert=/usr/bin/convert  # ImageMagick's, as the render group installs it
[ -x "$convert" ] || convert=convert
for bmp in "$out"/dialog-*.bmp; do
  "$convert" "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
done
echo "render-dialogs: $(ls "$out"/dialog-*.png | wc -l) pictures in $out; look at $out/index.html"
