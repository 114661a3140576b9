#!/usr/bin/env bash
# The choice drum's data: its two archived panels packed into "arc2.v2" at the top of the data
# folder, and its JPEG background, which demo_pictures writes beside its PNGs.
# Usage: 60-names.sh <output folder> <work folder> <demo folder>; $VDATA is the data tool.
set -euo pipefail
out=$1
work=$2
: "${VDATA:?the data tool}"
"$VDATA" pack "$out/arc2" "$work/arc2.v2"
rm -rf "${out:?}/arc2"
mv "$work/arc2.v2" "$out/arc2.v2"
mkdir -p "$out/pic/bg"
cp "$work/pictures/pic/bg/bg029a.jpg" "$out/pic/bg/bg029a.jpg"
