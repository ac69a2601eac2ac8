#!/usr/bin/env bash
# The kit archive check refuses a damaged archive: from the archive that make dist wrote, one
# copy per fault (a deliverable missing, a stray file, a library under another file's name, a header that
# differs from the tree), each of which scripts/check-kit.sh must refuse, naming the fault.
set -uo pipefail
cd "$(dirname "$0")/../.."
version=$(sed -n 's/^#define KIT_VERSION_TEXT "\(.*\)"$/\1/p' common/kit_version.h)
archive="dist/ryntam-kit-$version.zip"
[ -f "$archive" ] || { echo "check_kit_test: $archive is missing; run make dist first"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
pass=0; fail=0

# case <name> <expected message> <commands that damage $copy (unpacked in $tree)>
case_() {
  local name=$1 want=$2 damage=$3
  local copy="$scratch/$name/ryntam-kit-$version.zip" tree="$scratch/$name/tree"
  mkdir -p "$tree" && cp "$archive" "$copy" && unzip -q "$copy" -d "$tree"
  (cd "$tree" && eval "$damage") && rm "$copy" && (cd "$tree" && zip -X -q -r "$copy" .)
  local out; out=$(scripts/check-kit.sh "$copy" dist 2>&1)
  if [ $? -ne 0 ] && grep -q -- "$want" <<<"$out"; then pass=$((pass + 1))
  else echo "check_kit_test: $name: not refused with \"$want\":"; echo "$out"; fail=$((fail + 1)); fi
}
case_ missing "lacks x64/ryntamid.dll" "rm x64/ryntamid.dll"
case_ host "lacks tools/x86/dravo-host.exe" "rm tools/x86/dravo-host.exe"
case_ stray "holds x86/notes.txt" "echo hi > x86/notes.txt"
case_ header "include/selvin.h in .* differs" "echo '/* changed */' >> include/selvin.h"
case_ swapped "x86/Selvin.dll: OriginalFilename" "cp x86/Dravo.dll x86/Selvin.dll"
# The archive as make dist wrote it passes.
if scripts/check-kit.sh "$archive" >/dev/null 2>&1; then pass=$((pass + 1)); else echo "check_kit_test: the real archive is refused"; fail=$((fail + 1)); fi
echo "check_kit_test: $pass passed, $fail failed"
[ $fail = 0 ]
