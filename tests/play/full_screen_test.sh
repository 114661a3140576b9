#!/usr/bin/env bash
# Full screen of the demo game in a real X server with a window manager (Xvfb at 1280 x 1024, a
# resolution it cannot change; evilwm, SDL's dummy audio), driven by xdotool as a person would:
# Alt+Enter on the title fills the screen with the 800 x 600 picture scaled into the centred
# 1280 x 960 rectangle and black bars above and below (checked pixel by pixel against the
# window's own picture), a click on New game where it shows there starts the game, and Alt+Enter
# brings the window back at its size and place, away from the screen's corner.
# Usage: full_screen_test.sh <program> <window_probe> <demo data folder> <module folder>
set -euo pipefail
program=$(realpath "$1")
probe=$(realpath "$2")
data=$(realpath "$3")
modules=$(realpath "$4")
for tool in xvfb-run xdotool evilwm; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
if [ -z "${VESK_IN_XVFB:-}" ]; then
  exec env VESK_IN_XVFB=1 timeout 240 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

source "$(dirname "$0")/play_helpers.sh"
play_prepare full_screen
# Away from the screen's corner, where a window put back at 0, 0 would not pass for one put back
# in its place.
printf '[setting]\r\npos=240,200\r\n' >>config.cfg

# x y width height of the window's client area on the screen.
geometry() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  echo "$X $Y $WIDTH $HEIGHT"
}

# The window manager ends with the X server.
evilwm -fn fixed >"$work/wm.log" 2>&1 &
VESK_INPUT_SCRIPT="$work/probe.txt" VESK_TREE_DUMP="$work/probe" "$program" >"$work/game.log" 2>&1 &
game=$!
poll 90 "the title is ready" test -f "$work/probe/title.txt"
poll 10 "the window shows" find_window
# The pointer off the buttons, inside the window so that keys reach it.
xdotool mousemove --window "$window" 20 20
shot
title=$last
read -r x0 y0 w0 h0 < <(geometry)
[ "$w0 $h0" == "800 600" ] || fail "the window is $w0 x $h0"
# The window manager's frame may move the client area by its border.
[ $((x0 - 240)) -ge 0 ] && [ $((x0 - 240)) -le 8 ] && [ $((y0 - 200)) -ge 0 ] && [ $((y0 - 200)) -le 32 ] ||
  fail "the window starts at $x0, $y0, not at 240, 200"
echo "window: $w0 x $h0 at $x0, $y0"

key alt+Return
full_size() { [ "$(geometry | cut -d' ' -f3-)" == "1280 1024" ]; }
poll 20 "full screen covers the desktop" full_size
xdotool mousemove --window "$window" 5 5
fitted() {
  shot
  read -r inside outside < <("$probe" fitted "$title" "$last" 0 32 1280 960)
  # Below 1 % of the picture off (the window's picture scaled), nothing lit in the bars.
  [ "$inside" -le 12000 ] && [ "$outside" -eq 0 ]
}
poll 20 "the title fills the full screen scaled into 0,32-1280,992 (see $shots_dir)" fitted
full_title=$last
echo "full screen: the title scaled into 1280 x 960 at 0, 32 ($inside pixels off), black bars"

# New game: the first title button, at x 290-510, y 300-340 of the picture, is at 1.6 times that
# below the 32-pixel bar.
xdotool mousemove --window "$window" 640 544 click 1
# The text window's text area (40, 450, 720, 140 of the picture) shows the first page's text.
page_shows() {
  shot
  [ "$("$probe" changed "$full_title" "$last" 64 752 1152 224)" -ge 2000 ] &&
    [ "$("$probe" bright "$last" 64 752 1152 224)" -ge 1000 ]
}
poll 30 "the click on New game in full screen starts the game" page_shows
echo "full screen: New game clicked where it shows; the first page: $(basename "$last")"

key alt+Return
# The window's place as the window manager keeps it may differ by its border of a pixel.
placed() {
  read -r x y w h < <(geometry)
  [ "$w $h" == "800 600" ] && [ $((x - x0)) -ge -2 ] && [ $((x - x0)) -le 2 ] && [ $((y - y0)) -ge -2 ] &&
    [ $((y - y0)) -le 2 ]
}
poll 20 "Alt+Enter brings the window back to 800 x 600 at $x0, $y0" placed
echo "window again: $w x $h at $x, $y"
# The program would ask before closing; nothing is left to see of it.
kill -9 "$game"
