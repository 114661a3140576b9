#!/usr/bin/env bash
# What a page costs while it waits for the reader, page by page along the whole story, in a real
# window (Xvfb, SDL's dummy audio): the demo played by tests/data/whole_road.txt, each page given
# a rest once its text shows; after <settle> ms of that rest the program's processor time is
# read over <measure> ms. Prints one line a page: "<percent of a core> <the page's text>".
# The input script is the road's own with a dump line after each page's wait and every later
# line moved on by the rest; the dump tells this script when the page showed.
# Usage: page_idle.sh <program> <demo data folder> <module folder> [settle ms] [measure ms]
set -euo pipefail
program=$(realpath "$1")
data=$(realpath "$2")
modules=$(realpath "$3")
settle=${4:-3000}
measure=${5:-5000}
road=$(realpath "$(dirname "$0")/../data/whole_road.txt")
for tool in xvfb-run; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
if [ -z "${VESK_IN_XVFB:-}" ]; then
  exec env VESK_IN_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
fi

work=$(mktemp -d)
game=""
cleanup() {
  if [ -n "$game" ] && kill -0 "$game" 2>/dev/null; then
    kill "$game" 2>/dev/null || true
    wait "$game" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$data" "$work/run"
rm -rf "$work/run/save" && mkdir "$work/run/save"
sed -i "s#^module=.*#module=$modules/\r#" "$work/run/config.cfg"
mkdir "$work/dumps"

rest=$((settle + measure + 500))
# The road with a rest after each page's text: "<ms> dump page_<n>" after its wait.
awk -v rest="$rest" -v pages="$work/pages" '
  /^#/ || NF == 0 { next }
  { $1 += shift; print }
  $2 == "wait" && $3 ~ /^text:/ {
    n++
    print $1, "dump", "page_" n
    sub(/^text:/, "", $3)
    print $3 >pages
    shift += rest
  }' "$road" >"$work/road.txt"

export XDG_RUNTIME_DIR="$work" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
unset VESK_HEADLESS VESK_FRAME_DUMP VESK_FRAME_CPU
(cd "$work/run" && VESK_INPUT_SCRIPT="$work/road.txt" VESK_TREE_DUMP="$work/dumps" exec "$program") \
  >"$work/game.log" 2>&1 &
game=$!

ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$game/stat"; }
n=0
while read -r text; do
  n=$((n + 1))
  deadline=$((SECONDS + 120))
  until [ -e "$work/dumps/page_$n.txt" ]; do
    if ! kill -0 "$game" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
      echo "page_idle: page $n ($text) never showed" >&2
      cat "$work/game.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  sleep "$(awk -v ms="$settle" 'BEGIN { print ms / 1000 }')"
  before=$(cpu)
  start=$(date +%s%N)
  sleep "$(awk -v ms="$measure" 'BEGIN { print ms / 1000 }')"
  after=$(cpu)
  end=$(date +%s%N)
  awk -v t=$((after - before)) -v hz="$ticks" -v ns=$((end - start)) -v text="$text" \
    'BEGIN { printf "%5.1f %s\n", 100 * t / hz / (ns / 1e9), text }'
done <"$work/pages"
