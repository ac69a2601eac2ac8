#!/usr/bin/env bash
# The dependency check catches a build that uses a program its install groups do not bring. Two
# faults a new machine can meet, each in a copy of scripts/install-deps.sh:
#  - the 64-bit mingw-w64 C compiler left out of the "tests" group (the native build's PE
#    fixtures need it): the native build must be refused, naming the program and the package;
#  - Wine's 32-bit loader (wine32:i386, a package of another architecture) left out of the
#    "wine32" group: the x86 build, whose tests run under it, must be refused the same way.
# The real script passes both builds.
set -uo pipefail
cd "$(dirname "$0")/../.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 fail=0
ok() { passed=$((passed + 1)); }
bad() { echo "check_deps_test: $*"; fail=1; }
# refused BUILD GROUP PACKAGE CACHE-ENTRY: without PACKAGE in GROUP, BUILD is refused by name.
refused() {
  local build=$1 group=$2 package=$3 entry=$4 copy out rc
  [ -f "$build/CMakeCache.txt" ] || { bad "$build is not configured"; return; }
  copy="$scratch/install-deps-$group.sh"
  sed "/^ *$group)/,/;;/s/ $package\( \|)\)/\1/" scripts/install-deps.sh >"$copy"; chmod +x "$copy"
  if "$copy" --list "$group" | grep -qx -- "$package"; then bad "could not take $package out of the copy"; return; fi
  out=$(INSTALL_DEPS="$copy" scripts/check-deps.sh "$build" 2>&1); rc=$?
  [ $rc -ne 0 ] && ok || bad "$build passed without $package"
  grep -q "$entry = .*'${package%%:*}'" <<<"$out" && ok || { bad "the program and its package are not named:"; echo "$out"; }
  scripts/check-deps.sh "$build" >/dev/null && ok || bad "the real groups are refused for $build"
}
refused build/native tests gcc-mingw-w64-x86-64-posix KIT_MINGW_CC_64
if [ -f build/mingw-x86/CMakeCache.txt ]; then
  refused build/mingw-x86 wine32 'wine32:i386' KIT_WINE32
else
  echo "check_deps_test: build/mingw-x86 is not configured; its case is left out"
fi
[ $fail = 0 ] && echo "check_deps_test: $passed passed, 0 failed" || echo "check_deps_test: failed"
exit $fail
