#!/usr/bin/env bash
# Checks that each deliverable in dist/ exports its names undecorated, as listed in
# scripts/exports/<file>.txt (one name a line).
set -euo pipefail
cd "$(dirname "$0")/.."
dist=${1:-dist}
status=0
for list in scripts/exports/*.txt; do
  file=$(basename "$list" .txt)
  for arch in x86 x64; do
    bin="$dist/$arch/$file"
    [ -f "$bin" ] || continue
    names=$(x86_64-w64-mingw32-objdump -p "$bin" |
      awk '/\[Ordinal\/Name Pointer\] Table/ { t = 1; next }
           t && /^[[:space:]]*\[/ { print $NF; next }
           t { t = 0 }')
    while read -r want; do
      [ -n "$want" ] || continue
      if ! grep -qx -- "$want" <<<"$names"; then echo "check-exports: $bin does not export $want" >&2; status=1; fi
    done < "$list"
    if grep -q '@' <<<"$names"; then echo "check-exports: $bin has decorated exports" >&2; status=1; fi
    echo "check-exports: $bin: $(wc -l <<<"$names") exports"
  done
done
exit $status
