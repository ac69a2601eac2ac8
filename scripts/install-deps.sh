#!/usr/bin/env bash
# Installs the Debian packages the build needs, once. Safe to run again.
# Usage: scripts/install-deps.sh GROUP...      install what the groups need
#        scripts/install-deps.sh --list GROUP...  print the groups' packages, one a line
# Groups (each make target asks for the groups of its build; see DEPS_* in the Makefile):
#   native  configure and build the libraries and the command-line hosts (windres compiles
#           ryntamid's resources natively too; the simulated machine draws text with FreeType from
#           the Liberation fonts (metric-compatible with Arial, Times New Roman and Courier New) and
#           DejaVu, and writes pictures of test pages with libpng; the hosts parse their options
#           with CLI11 and write JSON with nlohmann-json, both header-only; dravo-host reads queue
#           listings back with expat)
#   tests   the native test programs: GoogleTest, expat (tests read XML documents back), and the
#           mingw-w64 C compilers and binutils of both bitnesses that build the PE fixtures
#           (version resources, HDI libraries); python3, which regenerates the code-page tables
#           to check them
#   cross   the Windows cross builds (mingw-w64 C++, posix thread model)
#   wine    the conformance tests under wine64, and the glibc locale ja_JP.UTF-8 (`locales`), from
#           which Wine takes code page 932 for the code-page suite
#   wine32  the x86 build's tests: Wine's 32-bit loader (wine32, an i386 package: the i386
#           architecture is added to dpkg first), which runs them in wine64's 64-bit prefix
#   wow64-guest  scripts/wow64-guest.sh, the emulated guest the x86 tier runs in where this
#           machine's kernel does not run 32-bit programs: QEMU, debootstrap, mkfs.ext4
#   fuzz    the libFuzzer targets (clang, with the LLVM binary tools CMake picks beside it; expat
#           reads the queue listing back)
#   bench   the benchmarks
#   dist    make dist: packs the kit archive (zip) and checks it (unzip)
#   render  scripts/render-dialogs.sh: a virtual X display for Wine, PNG conversion, a font with
#           Chinese, Japanese and Korean characters
set -euo pipefail
list=0
if [ "${1:-}" = "--list" ]; then list=1; shift; fi
want=("$@"); [ ${#want[@]} -gt 0 ] || want=(native)
pkgs=()
for w in "${want[@]}"; do
  case "$w" in
    native) pkgs+=(cmake ninja-build g++ binutils-mingw-w64-x86-64 libcli11-dev nlohmann-json3-dev
                   libfreetype-dev libpng-dev fonts-liberation2 fonts-dejavu-core libexpat1-dev) ;;
    tests)  pkgs+=(googletest libgtest-dev libgmock-dev libexpat1-dev python3
                   gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix
                   binutils-mingw-w64-x86-64 binutils-mingw-w64-i686) ;;
    cross)  pkgs+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686) ;;
    wine)   pkgs+=(wine64 locales) ;;
    wine32) pkgs+=(wine64 wine32:i386) ;;
    wow64-guest) pkgs+=(qemu-system-x86 debootstrap e2fsprogs) ;;
    fuzz)   pkgs+=(clang libclang-rt-14-dev llvm-14 lld-14 libexpat1-dev) ;;  # the LLVM binary tools and linker CMake pairs with clang
    bench)  pkgs+=(libbenchmark-dev) ;;
    dist)   pkgs+=(zip unzip) ;;
    render) pkgs+=(xvfb imagemagick fonts-wqy-microhei) ;;
    all)    exec "$0" $([ $list = 1 ] && echo --list) native tests cross wine wine32 fuzz bench dist render ;;
    *) echo "install-deps: unknown group '$w'" >&2; exit 2 ;;
  esac
done
if [ $list = 1 ]; then printf '%s\n' "${pkgs[@]}" | sort -u; exit 0; fi
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
# Wine takes its ANSI code page from the locale: the code-page suite runs in ja_JP.UTF-8 (932).
japanese_locale() {
  case " ${want[*]} " in *" wine "*) ;; *) return 0 ;; esac
  locale -a 2>/dev/null | grep -qix 'ja_JP.utf8' || $SUDO localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
}
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && { japanese_locale; exit 0; }
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A package of another architecture (name:arch) needs that architecture in dpkg first.
for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\([a-z0-9]*\)$/\1/p' | sort -u); do
  [ "$arch" = "$(dpkg --print-architecture)" ] && continue
  dpkg --print-foreign-architectures | grep -qx "$arch" || $SUDO dpkg --add-architecture "$arch"
done
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
japanese_locale
