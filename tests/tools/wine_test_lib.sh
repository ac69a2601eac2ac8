# Sourced by the host tests that run under Wine, after setting `work` (the test's folder, made
# afresh): a Wine prefix of the test's own in it (KIT_WINEPREFIX for tests/wine/run.sh), whose
# Wine server goes when the test ends; `check NAME CONDITION...` (a failure prints the last
# output, $out), `skip NAME REASON` for a step Wine cannot serve, `winpath` (a path of this
# computer as Wine's Z: drive names it) and `finish NAME`.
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
