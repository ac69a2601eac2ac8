# Sourced by the host tests: a scratch folder that goes at exit, and check NAME CONDITION...,
# which counts the condition's outcome and names a failure; `finish NAME` prints the counts and
# fails when a check failed.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0
check() {
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}
finish() {
  echo "$1: $passed passed, $failed failed"
  [ $failed -eq 0 ]
}
