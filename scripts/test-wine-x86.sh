#!/usr/bin/env bash
# The x86 Wine tier: the x86 build's test programs (build/mingw-x86) run by CTest under Wine's
# 32-bit loader in a 64-bit prefix, as a 32-bit installer runs on 64-bit Windows (WOW64).
#
# Wine's 32-bit loader is an i386 program, and not every kernel runs those (a kernel built without
# IA32 emulation refuses them: "Exec format error"). So the tier first makes a small i386 program
# that exits with status 32 and runs it:
#   it exits 32   the tier runs here, on this machine's kernel;
#   otherwise     the tier runs in an emulated guest (scripts/wow64-guest.sh: a Debian system with
#                 Wine under QEMU, which sees this checkout at the same path).
# Either way the tier runs, and says which way it ran; the way is also written to
# BUILD_DIR/x86-tier.txt for the summary of `make test`.
#
# Usage: scripts/test-wine-x86.sh [BUILD_DIR]        (default build/mingw-x86)
# Environment: KIT_X86_TIER=host|guest runs the tier that way whatever the probe says;
#              JOBS is not used: the programs share one prefix and run one at a time.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/mingw-x86}
[ -f "$build/CTestTestfile.cmake" ] || { echo "test-wine-x86: $build has no test programs (build the mingw-x86 preset)"; exit 1; }
build=$(cd "$build" && pwd -P)

# Prints "yes" when this kernel runs an i386 program, "no" when it refuses it.
probe_i386() {
  local dir rc
  dir=$(mktemp -d "${TMPDIR:-/tmp}/kit-i386-probe.XXXXXX") || return 1
  # exit(32) through the i386 system call gate: eax = 1 (exit), ebx = the status.
  printf '.globl _start\n_start:\n  movl $1, %%eax\n  movl $32, %%ebx\n  int $0x80\n' >"$dir/probe.s"
  if ! as --32 -o "$dir/probe.o" "$dir/probe.s" || ! ld -m elf_i386 -o "$dir/probe" "$dir/probe.o"; then
    rm -rf "$dir"; echo "test-wine-x86: cannot make the i386 probe (binutils)" >&2; return 1
  fi
  "$dir/probe" 2>/dev/null; rc=$?
  rm -rf "$dir"
  [ $rc = 32 ] && echo yes || echo no
}

way=${KIT_X86_TIER:-}
if [ -z "$way" ]; then
  runs=$(probe_i386) || exit 1
  [ "$runs" = yes ] && way=host || way=guest
fi
t0=$SECONDS
case "$way" in
  host)
    how="on this machine's kernel (it runs 32-bit programs)"
    echo "test-wine-x86: running the x86 tier $how"
    ctest --test-dir "$build" --output-on-failure
    rc=$? ;;
  guest)
    how="in an emulated guest (this machine's kernel does not run 32-bit programs)"
    [ -n "${KIT_X86_TIER:-}" ] && how="in an emulated guest (KIT_X86_TIER=guest)"
    echo "test-wine-x86: running the x86 tier $how"
    top=$(pwd -P)
    # The checkout holds every build tree the tests name (the x64 helper, the native host).
    scripts/wow64-guest.sh run -v "$top" -C "$top" -- ctest --test-dir "$build" --output-on-failure
    rc=$? ;;
  *) echo "test-wine-x86: KIT_X86_TIER is host or guest, not '$way'"; exit 2 ;;
esac
count=$(ctest --test-dir "$build" -N | sed -n 's/^Total Tests: //p')
echo "$way ${count:-0} $how" >"$build/x86-tier.txt"
echo "test-wine-x86: ${count:-0} test programs $how, status $rc, $((SECONDS - t0)) s"
exit $rc
