#!/usr/bin/env bash
# Builds the demo game's data into a folder: the pictures drawn by demo_pictures, each packed with
# its layout description to ".pgx" by the data tool, the scenario tables in Shift-JIS with CR LF
# line ends, as a spreadsheet saves them, the system sounds synthesised by sox and the voices
# spoken by espeak-ng.
# Usage: build_data.sh <demo_pictures> <vdata> <output folder> [stamp]
# The stamp, when named, is written last with the time the build began: a source changed while
# the build ran is then newer than the stamp, and the next build runs again.
set -euo pipefail
began=$(date +%s.%N)
stamp=${4:+$(realpath -m "$4")}
if [ -n "$stamp" ]; then rm -f "$stamp"; fi
src=$(dirname "$(realpath "$0")")
pictures=$(realpath "$1")
vdata=$(realpath "$2")
out=$(realpath -m "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Archives a previous build packed stand where their folders are written again.
if [ -f "$out/.archives" ]; then
  while read -r name; do
    if [ -f "$out/$name" ]; then rm -f "$out/$name"; fi
  done <"$out/.archives"
fi
"$pictures" "$work/pictures"
cd "$work/pictures"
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
# The two system sounds, synthesised: a short blip on focus, a rising chime on confirm.
mkdir -p "$out/se" "$out/voice"
sox -q -n -r 44100 -c 2 -b 16 "$work/se_select01.wav" synth 0.07 sine 1320 fade q 0.005 0.07 0.05 vol 0.4
sox -q -n -r 44100 -c 2 -b 16 "$work/se_confirm01.wav" synth 0.22 sine 880:1760 fade q 0.005 0.22 0.15 vol 0.4
mv "$work/se_select01.wav" "$work/se_confirm01.wav" "$out/se/"
# Voices, spoken by espeak-ng in Japanese from demo/voice/<name>.txt.
for line in "$src"/voice/*.txt; do
  name=$(basename "$line" .txt)
  espeak-ng -v ja -w "$work/$name.raw.wav" -f "$line"
  sox -q "$work/$name.raw.wav" -r 44100 -c 1 -b 16 "$out/voice/$name.wav"
done
# Each part of the game adds the rest of its data (sounds, music, archives, settings) through
# demo/data.d/*.sh, run in name order with the output folder, a work folder and demo/; the
# data tool is $VDATA.
export VDATA="$vdata"
for step in "$src"/data.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step" "$out" "$work" "$src"
done
if [ -n "$stamp" ]; then touch -d "@$began" "$stamp"; fi
