#!/usr/bin/env bash
# Installs the Debian packages the build needs, once. Safe to run again.
# Usage: scripts/install-deps.sh [native|cross|wine|fuzz|bench|all]...
set -euo pipefail
want=("$@"); [ ${#want[@]} -gt 0 ] || want=(native)
pkgs=()
for w in "${want[@]}"; do
  case "$w" in
    native) pkgs+=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev binutils-mingw-w64-x86-64) ;;  # windres builds test fixtures
    cross)  pkgs+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686) ;;
    wine)   pkgs+=(wine64) ;;
    fuzz)   pkgs+=(clang libclang-rt-14-dev) ;;
    bench)  pkgs+=(libbenchmark-dev) ;;
    all)    exec "$0" native cross wine fuzz bench ;;
    *) echo "install-deps: unknown group '$w'" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "install-deps: installing ${missing[*]}"
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
