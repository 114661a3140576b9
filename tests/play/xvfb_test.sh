#!/usr/bin/env bash
# The program in a real X server: it opens its window, runs a few frames with each output (the
# window's own surface, then the accelerated renderer), toggles full screen and back, and the input
# script quits it. Each run must exit 0.
# Usage: xvfb_test.sh <program> <module folder>
set -euo pipefail
program=$1
modules=$2
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (scripts/setup installs xvfb)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The single-instance lock of this run only: another run on the machine must not make it exit.
export XDG_RUNTIME_DIR="$work"
# Times count from the start of the process; a sanitizer build on a busy machine takes a few
# seconds to open the window, and a toggle before it opens would leave the run in full screen.
printf '3000 key down alt\n3000 key down return\n3050 key up return\n3050 key up alt\n4500 key down alt\n4500 key down return\n4550 key up return\n4550 key up alt\n6000 quit\n' >input.txt
# The X libraries keep their allocations to the end; only our own code is checked for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
# Without game data but a story of one page (the program ends at once without its story) it
# reports the files it misses in message boxes. With only the server's built-in fonts SDL cannot
# make its boxes and the reports go to the standard error, so that no box waits for an answer
# nobody gives.
mkdir scenario
printf '%%filename%%\r\nmain\r\n' >scenario/_project.csv
printf '%%line%%,%%seq%%,%%text%%\r\n1,@start,\r\n2,,a\r\n' >scenario/main.csv
for d3d in false true; do
  printf '[system]\r\nmodule=%s/\r\n[config]\r\nuse_d3d=%s\r\n' "$modules" "$d3d" >config.cfg
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy VESK_INPUT_SCRIPT=input.txt \
    timeout 120 xvfb-run -a -s "-screen 0 1024x768x24 -fp built-ins" "$program"
  echo "use_d3d=$d3d: exited 0"
done
grep -q '^screen=window' config.cfg  # the settings were written back
