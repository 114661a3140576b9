#!/usr/bin/env bash
# Builds the demo game's data into a folder: the pictures drawn by demo_pictures, each packed with
# its layout description to ".pgx" by the data tool.
# Usage: build_data.sh <demo_pictures> <vdata> <output folder>
set -euo pipefail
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
