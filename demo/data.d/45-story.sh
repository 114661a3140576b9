#!/usr/bin/env bash
# The story's stage data: each character's layers, drawn by demo_pictures under "stx/<id>/",
# packed with their description into the character picture file "pic/st/<id>.stx"; and its
# sound effects, synthesised: a door's knock, a bell, and the rooftop wind that loops.
# Usage: 45-story.sh <output folder> <work folder> <demo folder>; $VDATA is the data tool.
set -euo pipefail
out=$1
work=$2
: "${VDATA:?the data tool}"
mkdir -p "$out/pic/st" "$out/se"
for dir in "$work"/pictures/stx/*/; do
  id=$(basename "$dir")
  "$VDATA" stx-pack "$dir/stx.json" "$out/pic/st/$id.stx"
done
# The layers' own ".pgx" copies are not data of the game.
rm -rf "${out:?}/stx"
sox -q -n -r 44100 -c 2 -b 16 "$work/knock1.wav" synth 0.09 brownnoise lowpass 400 fade q 0.002 0.09 0.07 vol 0.9
sox -q -n -r 44100 -c 2 -b 16 "$work/gap.wav" trim 0 0.12
sox -q "$work/knock1.wav" "$work/gap.wav" "$work/knock1.wav" "$out/se/door.wav"
sox -q -n -r 44100 -c 2 -b 16 "$out/se/bell.wav" synth 1.2 sine 988 sine 1482 fade q 0.005 1.2 1.1 vol 0.3
sox -q -n -r 44100 -c 2 -b 16 "$out/se/wind.wav" synth 4 pinknoise lowpass 900 tremolo 0.5 60 fade q 0.3 4 0.3 vol 0.5
