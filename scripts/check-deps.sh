#!/usr/bin/env bash
# Shows that every program a build uses is installed by the install groups its make target asks
# for: a package installed by hand (or by another target) would let a build pass here and fail on a
# new machine.
#
# For each build/<preset>/CMakeCache.txt: every cache entry whose value is an absolute path to an
# executable file (compilers, windres, linkers, ninja, clang, wine, find_program results) is
# followed through symlinks and alternatives, its owning package found with dpkg -S, and that
# package must be one of the groups' packages or something they depend on (installed Depends and
# Pre-Depends, followed to the end), or part of the base system (Essential or of required
# priority; git and make, which a clone and the make targets need).
#
# Usage: scripts/check-deps.sh [BUILD_DIR...]   (default: every build/*/ with a CMakeCache.txt)
# Environment: INSTALL_DEPS (default scripts/install-deps.sh) names the install script to read.
set -uo pipefail
cd "$(dirname "$0")/.."
top=$(pwd -P)
install_deps=${INSTALL_DEPS:-scripts/install-deps.sh}
base_extra="git make"

dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
  for c in build/*/CMakeCache.txt; do [ -f "$c" ] && dirs+=("$(dirname "$c")"); done
fi
[ ${#dirs[@]} -gt 0 ] || { echo "check-deps: no configured build under build/"; exit 1; }

# One table of the installed packages: name, Essential, Priority, Depends and Pre-Depends, Provides.
db=$(dpkg-query -W -f='${Package}\t${Essential}\t${Priority}\t${Depends}, ${Pre-Depends}\t${Provides}\n' 2>/dev/null)

# The installed packages reachable from the given ones through Depends/Pre-Depends (alternatives:
# whichever is installed; virtual names: their installed providers).
closure() {
  awk -F'\t' -v roots="$*" '
    function clean(s) { sub(/^[ ]+/, "", s); sub(/[ (].*$/, "", s); sub(/:.*$/, "", s); return s }
    {
      name = $1; installed[name] = 1; deps[name] = $4
      n = split($5, pv, ","); for (i = 1; i <= n; i++) { p = clean(pv[i]); if (p != "") providers[p] = providers[p] " " name }
    }
    END {
      n = split(roots, queue, " "); head = 1; tail = n
      for (i = 1; i <= n; i++) seen[queue[i]] = 1
      while (head <= tail) {
        pkg = queue[head++]
        if (!(pkg in installed)) {
          m = split(providers[pkg], pr, " ")
          for (j = 1; j <= m; j++) if (!(pr[j] in seen)) { seen[pr[j]] = 1; queue[++tail] = pr[j] }
          continue
        }
        print pkg
        k = split(deps[pkg], alts, ",")
        for (i = 1; i <= k; i++) {
          a = split(alts[i], opt, "|")
          for (j = 1; j <= a; j++) {
            d = clean(opt[j]); if (d == "") continue
            if (!(d in seen)) { seen[d] = 1; queue[++tail] = d }
          }
        }
      }
    }' <<<"$db" | sort -u
}

is_base() {
  local p=$1
  grep -qx -- "$p" <<<"$(tr ' ' '\n' <<<"$base_extra")" && return 0
  awk -F'\t' -v p="$p" '$1 == p && ($2 == "yes" || $3 == "required") { found = 1 } END { exit !found }' <<<"$db"
}

owner() {
  local f=$1 out
  out=$(dpkg -S "$f" 2>/dev/null) || out=""
  if [ -z "$out" ]; then
    # Merged /usr: dpkg may know the file under /bin rather than /usr/bin, or the other way round.
    case "$f" in
      /usr/bin/*|/usr/sbin/*|/usr/lib/*) out=$(dpkg -S "${f#/usr}" 2>/dev/null) ;;
      /bin/*|/sbin/*|/lib/*) out=$(dpkg -S "/usr$f" 2>/dev/null) ;;
    esac
  fi
  [ -n "$out" ] || return 1
  head -n 1 <<<"$out" | sed 's/: .*//; s/:[a-z0-9]*$//; s/,.*//'
}

status=0
for dir in "${dirs[@]}"; do
  cache="$dir/CMakeCache.txt"
  [ -f "$cache" ] || { echo "check-deps: $cache does not exist"; status=1; continue; }
  preset=$(basename "$dir")
  groups=$(make -s --no-print-directory deps-of-"$preset" 2>/dev/null)
  if [ -z "$groups" ]; then
    echo "check-deps: no make target installs the packages of $dir (add DEPS_$preset to the Makefile)"
    status=1; continue
  fi
  packages=$("$install_deps" --list $groups) || { echo "check-deps: $install_deps --list $groups failed"; status=1; continue; }
  # A package of another architecture (wine32:i386) is known to dpkg by its bare name.
  allowed=$(closure $(sed 's/:[a-z0-9]*$//' <<<"$packages"))
  checked=0
  while IFS='=' read -r key values; do
    name=${key%%:*}
    IFS=';' read -r -a items <<<"$values"
    for value in "${items[@]}"; do
      [[ "$value" == /* ]] || continue
      [ -f "$value" ] && [ -x "$value" ] || continue
      real=$(readlink -f "$value")
      [[ "$real" == "$top"/* ]] && continue  # the project's own scripts
      pkg=$(owner "$real") || pkg=$(owner "$value") || {
        echo "check-deps: $dir: $name = $value ($real) belongs to no Debian package"; status=1; continue; }
      checked=$((checked + 1))
      [ -z "${CHECK_DEPS_VERBOSE:-}" ] || echo "  $name = $real ($pkg)"
      grep -qx -- "$pkg" <<<"$allowed" && continue
      is_base "$pkg" && continue
      echo "check-deps: $dir: $name = $real comes from package '$pkg', which the install groups '$groups' of make target '$preset' do not install"
      status=1
    done
  done < <(grep -E '^[A-Za-z0-9_.+-]+:[A-Z]+=/' "$cache")
  echo "check-deps: $dir: $checked programs, groups: $groups"
done
exit $status
