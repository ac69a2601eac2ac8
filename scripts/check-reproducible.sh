#!/usr/bin/env bash
# Builds the release twice from the same commit, in two fresh checkouts at different paths, and
# checks that the two dist folders (binaries, symbols files, both archives) are byte for byte the
# same. Run before a release; it builds everything twice, which takes a while.
# Usage: scripts/check-reproducible.sh [COMMIT]   (default HEAD; uncommitted changes are not built)
# KEEP=1 leaves the checkouts (under $TMPDIR) for a look at what differs.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
if [ "${KEEP:-0}" = 1 ]; then echo "check-reproducible: checkouts in $work"; else trap 'rm -rf "$work"' EXIT; fi

# Two paths of different lengths, so that a path left in a binary also moves what follows it.
sides=("$work/a" "$work/second/checkout-b")
build_side() { # folder
  local dir=$1
  mkdir -p "$(dirname "$dir")"
  git clone -q --no-checkout "$PWD" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  # The deliverables that scripts/make-dist.sh collects (scripts/dist.d), as make dist builds
  # them; not the test programs and static libraries that ship nothing.
  cd "$dir"
  build() { # preset target...
    local preset=$1; shift
    cmake --preset "$preset" -DKIT_TESTS=OFF >/dev/null
    cmake --build --preset "$preset" -j "$jobs" --target "$@" >>build.log 2>&1
  }
  build mingw-x86 Dravo Selvin RynTamGPM dravo-host selvin-host &&
    build mingw-x64 Dravo Selvin RynTamGPM ryntamid ryngdicp dravo-host selvin-host &&
    build mingw-x64-sim dravo-host || { tail -n 30 build.log; return 1; }
  scripts/make-dist.sh >dist.log 2>&1 || { tail -n 30 dist.log; return 1; }
}
# The two builds run side by side, each with half the jobs.
jobs=$(((jobs + 1) / 2))
pids=()
for dir in "${sides[@]}"; do
  echo "check-reproducible: building $commit in $dir"
  (build_side "$dir") & pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ $failed = 0 ] || { echo "check-reproducible: a build failed" >&2; exit 1; }

a=${sides[0]}/dist b=${sides[1]}/dist
differ=$(diff -rq "$a" "$b" 2>&1 | sed "s|$work/||g" || true)
if [ -n "$differ" ]; then
  echo "check-reproducible: the two builds of $commit differ:" >&2
  echo "$differ" >&2
  exit 1
fi
echo "check-reproducible: $(cd "$a" && find . -type f | wc -l) files of dist/ are the same in both builds of $commit"
(cd "$a" && sha256sum ryntam-kit-*.zip)
