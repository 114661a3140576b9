#!/usr/bin/env bash
# The title music "music/bgm_03.wav": four soft chords (C, A minor, F, G), each a mix of plucked
# and sine tones, sixteen seconds that loop without a gap.
# Usage: 40-title.sh <output folder> <work folder> <demo folder>
set -euo pipefail
out=$1
work=$2/title_music
mkdir -p "$work" "$out/music"
chords=("C3 E4 G4 C5" "A2 C4 E4 A4" "F2 A3 C4 F4" "G2 B3 D4 G4")
parts=()
for i in "${!chords[@]}"; do
  tones=()
  for note in ${chords[$i]}; do
    f="$work/c${i}_${note}.wav"
    sox -q -n -r 44100 -c 1 -b 16 "$f" synth 4 pluck "$note" sine "$note" remix 1,2 fade q 0.05 4 0.6 vol 0.18
    tones+=("$f")
  done
  sox -q -m "${tones[@]}" "$work/chord$i.wav"
  parts+=("$work/chord$i.wav")
done
sox -q "${parts[@]}" -c 2 "$work/bgm_03.wav" reverb 30 norm -6
mv "$work/bgm_03.wav" "$out/music/bgm_03.wav"
rm -rf "$work"
