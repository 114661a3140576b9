#!/usr/bin/env bash
# "pic/tavelo.dat": the title screen holds this stream open while it is up; nothing reads it.
# Usage: 41-title-lock.sh <output folder> <work folder> <demo folder>
set -euo pipefail
out=$1
mkdir -p "$out/pic"
printf 'Vesk demo title\n' >"$out/pic/tavelo.dat"
