#!/usr/bin/env bash
# The dependency check catches a build that uses a program its install groups do not bring: with
# the 64-bit mingw-w64 C compiler left out of the "tests" group (the fault a new machine once met:
# the native build's PE fixtures need it), the native build must be refused, naming the program
# and the package.
set -uo pipefail
cd "$(dirname "$0")/../.."
[ -f build/native/CMakeCache.txt ] || { echo "check_deps_test: build/native is not configured"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed 's/ gcc-mingw-w64-x86-64-posix//' scripts/install-deps.sh >"$scratch/install-deps.sh"
chmod +x "$scratch/install-deps.sh"
if "$scratch/install-deps.sh" --list tests | grep -qx gcc-mingw-w64-x86-64-posix; then
  echo "check_deps_test: could not take the compiler out of the copy"; exit 1
fi
out=$(INSTALL_DEPS="$scratch/install-deps.sh" scripts/check-deps.sh build/native 2>&1)
rc=$?
fail=0
[ $rc -ne 0 ] || { echo "check_deps_test: the check passed without the compiler's package"; fail=1; }
grep -q "KIT_MINGW_CC_64 = .*'gcc-mingw-w64-x86-64-posix'" <<<"$out" || {
  echo "check_deps_test: the program and its package are not named:"; echo "$out"; fail=1; }
# The real script passes the same build.
scripts/check-deps.sh build/native >/dev/null || { echo "check_deps_test: the real groups are refused"; fail=1; }
[ $fail = 0 ] && echo "check_deps_test: 2 passed, 0 failed" || echo "check_deps_test: failed"
exit $fail
