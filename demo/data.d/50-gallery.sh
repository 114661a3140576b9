#!/usr/bin/env bash
# The music-room tracks, synthesised: a few seconds each, distinct in pitch so that a switch is
# heard. BGM10 is the gallery's own music.
# Usage: 50-gallery.sh <output folder> <work folder> <demo folder>
set -euo pipefail
out=$1
work=$2
mkdir -p "$out/music"
track() {
  sox -q -n -r 44100 -c 2 -b 16 "$work/$1" synth 3 "$2" "$3" "$4" fade q 0.05 3 0.3 vol 0.3
  mv "$work/$1" "$out/music/$1"
}
track BGM01.wav sine 440 sine
track BGM10.wav triangle 523.25 sine
track BGM03.wav sine 659.25 square
track BGM04.wav triangle 392 sine
