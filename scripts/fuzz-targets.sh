# Sourced by fuzz-smoke.sh and fuzz-long.sh: which fuzzers there are, and how each is run.

# The fuzz targets the sources define (fuzz/<name>_fuzz.cpp), by name. A binary that a build
# folder still holds for a target since removed from the sources is not one of them.
fuzz_target_names() {
  local src=$1 f
  for f in "$src"/fuzz/*_fuzz.cpp; do
    [ -f "$f" ] && basename "$f" _fuzz.cpp
  done
}

# ASAN_OPTIONS for target $1: the caller's own, and for the targets that run a simulated machine
# per input (the INF reader, the queue listing, the CAD installer, version resources) three more.
# Their inputs each allocate hundreds of blocks, and ASan's handling of each is a good part of
# their time. Every detection (overflows, use after free, leaks) stays:
# - malloc_context_size=2 keeps two frames of the allocation and free stacks: the allocator and its
#   caller. LeakSanitizer takes a block whose stack names no caller as reachable, so with fewer
#   frames no leak would ever be reported (fuzz-smoke.sh shows with fuzz/leak_canary.cpp that one
#   is); rerunning a finding's input without this option shows the whole stacks;
# - quarantine_size_mb=4: a freed block is held back from reuse for the next 4 MB of frees (an
#   input frees well under 1 MB, so a use after free within an input, or the next few, is still
#   caught) instead of 256 MB, whose walk through memory that has left the processor's caches
#   cost more than any other part of the run;
# - max_malloc_fill_size=0: new blocks are not filled with a pattern first.
fuzz_asan_options() {
  local asan=${ASAN_OPTIONS:-}
  case "$1" in
    inf_memory | queue_listing | ryngdicp_command_line | version_resource)
      asan="${asan:+$asan:}malloc_context_size=2:quarantine_size_mb=4:max_malloc_fill_size=0" ;;
  esac
  printf '%s' "$asan"
}

# Whether libFuzzer's leak check reports a leak under the ASan options of target $2: runs the leak
# canary of build folder $1 (fuzz/leak_canary.cpp, which leaks a block per input) and looks for
# LeakSanitizer's report.
fuzz_leak_check_reports() {
  local dir=$1 name=$2 canary="$1/fuzz/leak_canary" log
  [ -x "$canary" ] || return 1
  local artifacts rc
  # libFuzzer writes the leaking input to a file: into a folder of its own, not the checkout.
  artifacts=$(mktemp -d "${TMPDIR:-/tmp}/kit-leak-canary.XXXXXX") || return 1
  log=$(ASAN_OPTIONS=$(fuzz_asan_options "$name") "$canary" -seed=1 -runs=100 -artifact_prefix="$artifacts/" 2>&1 >/dev/null || true)
  grep -q 'ERROR: LeakSanitizer: detected memory leaks' <<<"$log"
  rc=$?
  rm -rf "$artifacts"
  return $rc
}

# Points TMPDIR at a fresh folder for the simulated machines the fuzzers make (each keeps its
# files under one) and prints it: on a memory file system (/dev/shm) where there is one, so that
# the files a target writes per input cost no disk writes. The caller removes it at the end.
fuzz_machine_tmpdir() {
  local base=${TMPDIR:-/tmp}
  [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
  mktemp -d "$base/kit-fuzz.XXXXXX"
}
