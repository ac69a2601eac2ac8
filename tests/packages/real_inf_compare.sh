#!/usr/bin/env bash
# Reads every INF file of a folder of real printer INF files (other makers' files, listed in its
# MANIFEST.tsv) with the simulated setup API and with Wine's, and compares the two readings line
# by line and field by field. The files are test data kept outside the project: when the folder
# is absent the test is skipped (exit 77), and nothing is copied from it.
# Usage: real_inf_compare.sh RUN_SH LOADER WINE_DUMP.exe NATIVE_DUMP FOLDER WORK_FOLDER
set -u
run_sh=$1 loader=$2 wine_dump=$3 native_dump=$4 folder=$5 work=$6
if [ ! -f "$folder/MANIFEST.tsv" ]; then
  echo "skipped: no real INF files at $folder (MANIFEST.tsv absent)"
  exit 77
fi
if [ ! -x "$native_dump" ]; then
  echo "the native inf_dump is missing at $native_dump: build the native tree first (make native)"
  exit 1
fi
folder=$(cd "$folder" && pwd)
mkdir -p "$work"
files=()
while IFS=$'\t' read -r id _; do
  [ "$id" = id ] || [ -z "$id" ] || files+=("$id")
done < "$folder/MANIFEST.tsv"
[ ${#files[@]} -gt 0 ] || { echo "MANIFEST.tsv lists no files"; exit 1; }

native_args=() wine_args=()
for f in "${files[@]}"; do
  native_args+=("$folder/$f")
  wine_args+=("Z:$(printf '%s' "$folder/$f" | tr / '\\')")
done
"$native_dump" "$work/native.txt" "${native_args[@]}" || { echo "native dump failed"; exit 1; }
"$run_sh" "$loader" "$wine_dump" "Z:$(printf '%s' "$work/wine.txt" | tr / '\\')" "${wine_args[@]}" ||
  { echo "Wine dump failed"; exit 1; }
if diff -u "$work/wine.txt" "$work/native.txt" > "$work/difference.txt"; then
  echo "${#files[@]} files read alike: $(grep -c '^  [0-9]' "$work/native.txt") lines"
  exit 0
fi
echo "the simulated setup API reads these files otherwise than Wine's (- Wine, + simulated):"
head -n 200 "$work/difference.txt"
exit 1
