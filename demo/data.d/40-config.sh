#!/usr/bin/env bash
# The settings screen's sound-effect sample: a two-note chime, synthesised.
# Usage: 40-config.sh <output folder> <work folder> <demo folder>
set -euo pipefail
out=$1
work=$2
mkdir -p "$out/se"
sox -q -n -r 44100 -c 2 -b 16 "$work/chime_a.wav" synth 0.35 sine 1046.5 fade q 0.005 0.35 0.3 vol 0.35
sox -q -n -r 44100 -c 2 -b 16 "$work/chime_b.wav" synth 0.5 sine 1318.5 fade q 0.005 0.5 0.45 vol 0.35
sox -q "$work/chime_a.wav" "$work/chime_b.wav" "$out/se/chime_entrance.wav"
