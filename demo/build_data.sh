#!/usr/bin/env bash
# Builds the demo game's data into a folder: the pictures drawn by demo_pictures, each packed with
# its layout description to ".pgx" by the data tool, and the scenario tables in Shift-JIS with
# CR LF line ends, as a spreadsheet saves them.
# Usage: build_data.sh <demo_pictures> <vdata> <output folder>
set -euo pipefail
src=$(dirname "$(realpath "$0")")
pictures=$(realpath "$1")
vdata=$(realpath "$2")
out=$(realpath -m "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$pictures" "$work"
cd "$work"
find . -name '*.png' | sort | while read -r png; do
  name=${png%.png}
  mkdir -p "$out/$(dirname "$name")"
  if [ -f "$name.json" ]; then
    "$vdata" pgx-pack "$png" "$out/$name.pgx" "$name.json"
  else
    "$vdata" pgx-pack "$png" "$out/$name.pgx"
  fi
done
mkdir -p "$out/scenario"
for table in "$src"/scenario/*.csv; do
  iconv -f UTF-8 -t CP932 "$table" | sed 's/$/\r/' >"$out/scenario/$(basename "$table").tmp"
  mv "$out/scenario/$(basename "$table").tmp" "$out/scenario/$(basename "$table")"
done
