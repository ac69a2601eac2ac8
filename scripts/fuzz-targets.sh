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
# - malloc_context_size=0 leaves the allocation and free stacks out of a report: a finding says
#   where the bad access happened, and rerunning its input without this option shows where the
#   block was allocated and freed;
# - quarantine_size_mb=4: a freed block is held back from reuse for the next 4 MB of frees (an
#   input frees well under 1 MB, so a use after free within an input, or the next few, is still
#   caught) instead of 256 MB, whose walk through memory that has left the processor's caches
#   cost more than any other part of the run;
# - max_malloc_fill_size=0: new blocks are not filled with a pattern first.
fuzz_asan_options() {
  local asan=${ASAN_OPTIONS:-}
  case "$1" in
    inf_memory | queue_listing | ryngdicp_command_line | version_resource)
      asan="${asan:+$asan:}malloc_context_size=0:quarantine_size_mb=4:max_malloc_fill_size=0" ;;
  esac
  printf '%s' "$asan"
}

# Points TMPDIR at a fresh folder for the simulated machines the fuzzers make (each keeps its
# files under one) and prints it: on a memory file system (/dev/shm) where there is one, so that
# the files a target writes per input cost no disk writes. The caller removes it at the end.
fuzz_machine_tmpdir() {
  local base=${TMPDIR:-/tmp}
  [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
  mktemp -d "$base/kit-fuzz.XXXXXX"
}
