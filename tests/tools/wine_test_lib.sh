# Sourced by the host tests that run under Wine, after setting `runner`, `loader` (tests/wine/run.sh
# and the Wine loader) and `work` (the test's folder, made afresh): a Wine prefix of the test's own
# in it (KIT_WINEPREFIX for tests/wine/run.sh), whose Wine server stays until the test ends;
# `check NAME CONDITION...` (a failure prints the last output, $out), `skip NAME REASON` for a step
# Wine cannot serve, `winpath` (a path of this computer as Wine's Z: drive names it) and
# `finish NAME`.
passed=0 failed=0 skipped=0
check() {
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; echo "$out"; fi
}
skip() { skipped=$((skipped + 1)); echo "SKIPPED: $1 ($2)"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
finish() {
  echo "$1: $passed passed, $failed failed, $skipped skipped"
  [ $failed -eq 0 ]
}
stop_wine() {
  WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k >/dev/null 2>&1
  WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -w >/dev/null 2>&1
  true
}
[ -d "$work/prefix" ] && stop_wine
rm -rf "$work"
trap stop_wine EXIT
mkdir -p "$work"
export KIT_WINEPREFIX="$work/prefix"
# Wine ends its services, the spooler with them, a few seconds after its last program ends, which
# on a slow machine (the emulated guest of the x86 tier) falls between two steps of a test. So the
# prefix is made first, one Wine server that does not time out serves the whole test (stop_wine
# ends it), and its services start here, away from the output that the steps read (a service
# keeps the output of the program that started it open).
"$runner" "$loader" cmd /c exit >/dev/null 2>&1
WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -w >/dev/null 2>&1
WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -p >/dev/null 2>&1
"$runner" "$loader" net start spooler >/dev/null 2>&1
