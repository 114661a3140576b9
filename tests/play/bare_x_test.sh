#!/usr/bin/env bash
# The demo game on an X server of its own without a window manager (Xvfb at 1280 x 1024), driven
# by xdotool as a person would:
# - In a window away from the screen's corner, the close request opens its confirmation box on
#   the screen, centred over the game's window.
# - Started in full screen, which nothing grants, the window keeps its size and the picture must
#   fill what the window really has, fitted with black bars, with each output (the window's own
#   surface, then the accelerated renderer); a click on New game where it shows starts the game.
# - The X server killed while the game runs, five pages in, then the program and the X server
#   ended together (a logout): each time the program ends within seconds, and the settings are
#   written; the first time the global save holds the read marks of the five pages too.
# Usage: bare_x_test.sh <program> <window_probe> <demo data folder> <module folder> <vdata>
set -euo pipefail
program=$(realpath "$1")
probe=$(realpath "$2")
data=$(realpath "$3")
modules=$(realpath "$4")
vdata=$(realpath "$5")
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

source "$(dirname "$0")/play_helpers.sh"
play_prepare bare_x
xpid=""
trap 'play_cleanup; if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null || true; fi' EXIT

# waits <seconds> <command...>: true once the command succeeds, false after the limit.
waits() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# A server of our own on a free display: the test kills it.
start_x() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xpid=$!
  waits 30 test -s "$work/display" || { cat "$work/xvfb.log" >&2; fail "the X server does not start"; }
  export DISPLAY=":$(head -n 1 "$work/display")"
}
# Starts the program and waits for its title; the probe script is $script when set.
start_game() {
  rm -f "$work/probe/"*.txt
  VESK_INPUT_SCRIPT="${script:-$work/probe.txt}" VESK_TREE_DUMP="$work/probe" "$program" >"$work/game.log" 2>&1 &
  game=$!
  poll 90 "the title is ready" test -f "$work/probe/title.txt"
  poll 10 "the window shows" find_window
}
# ends <what>: the program ends within 10 s; its exit status in $status.
ends() {
  if waits 10 bash -c "! ps -o stat= -p $game | grep -qv Z"; then
    status=0
    wait "$game" || status=$?
    game=""
  else
    kill -9 "$game" 2>/dev/null || true
    fail "$1: the program is still running 10 s later"
  fi
}
geometry() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  echo "$X $Y $WIDTH $HEIGHT"
}
# settings <use_d3d> <screen>: the settings file with the window away from the screen's corner.
settings() {
  tr -d '\r' <"$data/config.cfg" | awk '/^\[/ { skip = (tolower($0) == "[setting]" || tolower($0) == "[config]") } !skip' |
    sed "s#^module=.*#module=$modules/#" >config.cfg
  printf '[setting]\npos=440,400\nscreen=%s\n[config]\nuse_d3d=%s\n' "$2" "$1" >>config.cfg
  sed -i 's/$/\r/' config.cfg
}

start_x
# The title as the window shows it, the picture the full screens are held against; then the close
# request away from the screen's corner.
settings false window
start_game
xdotool mousemove --window "$window" 20 20
shot
title=$last
[ "$(geometry "$window")" == "440 400 800 600" ] || fail "the window is not 800 x 600 at 440, 400: $(geometry "$window")"
before=$("$probe" list | sort)
"$probe" close "$window"
new_box() { box=$(comm -13 <(echo "$before") <("$probe" list | sort) | head -n 1) && [ -n "$box" ]; }
poll 20 "the close request opens a box" new_box
box_placed() {
  read -r bx by bw bh < <(geometry "$box")
  [ "$bw" -gt 1 ] && [ "$bh" -gt 1 ]
}
poll 10 "the box gets its size" box_placed
shot_root="$shots_dir/box_over_the_game.png"
"$probe" shot "$(xdotool search --maxdepth 0 --name '')" "$shot_root" >/dev/null
echo "the box: $bw x $bh at $bx, $by; the screen: $shot_root"
[ "$bx" -ge 0 ] && [ "$by" -ge 0 ] && [ $((bx + bw)) -le 1280 ] && [ $((by + bh)) -le 1024 ] ||
  fail "the box ($bw x $bh at $bx, $by) is off the 1280 x 1024 screen"
cx=$((bx + bw / 2)) cy=$((by + bh / 2))
[ $((cx - 440 - 400)) -ge -2 ] && [ $((cx - 440 - 400)) -le 2 ] && [ "$cy" -gt 400 ] && [ "$cy" -lt 1000 ] ||
  fail "the box ($bw x $bh at $bx, $by) is not centred over the game's window (800 x 600 at 440, 400)"
# Return answers OK: the game ends as the user asked. (A box left open would hold the
# single-instance lock in the process SDL shows it from.)
xdotool key --window "$box" Return
ends "OK in the close box"
[ "$status" = 0 ] || fail "OK in the close box: exit status $status"

# Started in full screen, which nothing grants: from its first frame the picture fills the
# window's client area as it really is, whatever size it has. The second run goes on into the
# game, its probe dumping each of the first five pages as it shows.
pages=(放課後の図書室は 遅かったね 窓際の棚 その栞、返して 三人の視線が)
cp "$work/probe.txt" "$work/probe_pages.txt"
for i in "${!pages[@]}"; do printf '1500 wait text:%s\n1500 dump page%d\n' "${pages[$i]}" $((i + 1)) >>"$work/probe_pages.txt"; done
for d3d in false true; do
  settings "$d3d" full32
  script=""
  [ "$d3d" = true ] && script="$work/probe_pages.txt"
  start_game
  xdotool mousemove --window "$window" 20 20
  fitted() {
    read -r x y w h < <(geometry "$window")
    pw=$w ph=$((w * 3 / 4))
    if [ "$ph" -gt "$h" ]; then ph=$h pw=$((h * 4 / 3)); fi
    left=$(((w - pw) / 2)) top=$(((h - ph) / 2))
    shot
    read -r inside outside < <("$probe" fitted "$title" "$last" "$left" "$top" "$pw" "$ph")
    [ "$inside" -le $((pw * ph / 100)) ] && [ "$outside" -eq 0 ]
  }
  poll 20 "use_d3d=$d3d: in full screen the title fills the window's real client area (see $shots_dir)" fitted
  full_title=$last
  echo "use_d3d=$d3d, full screen not granted: the window is $w x $h at $x, $y; the title at $left, $top, $pw x $ph"

  # New game, the first title button (290-510, 300-340 of the picture), clicked where it shows.
  xdotool mousemove --window "$window" $((left + 400 * pw / 800)) $((top + 320 * ph / 600)) click 1
  page_shows() {
    shot
    local tx=$((left + 40 * pw / 800)) ty=$((top + 450 * ph / 600)) tw=$((720 * pw / 800)) th=$((140 * ph / 600))
    [ "$("$probe" changed "$full_title" "$last" "$tx" "$ty" "$tw" "$th")" -ge 2000 ] &&
      [ "$("$probe" bright "$last" "$tx" "$ty" "$tw" "$th")" -ge 1000 ]
  }
  poll 30 "use_d3d=$d3d: the click on New game where it shows starts the game" page_shows
  echo "use_d3d=$d3d: New game clicked where it shows; the first page: $(basename "$last")"
  [ "$d3d" = true ] && break
  kill -9 "$game"
  wait "$game" 2>/dev/null || true
  game=""
done

# Five pages read, each turned by a click on the page (one may only finish its typing); the last
# one waits for the reader.
read_mark() { { "$vdata" unseal save/data0000.sav | "$vdata" dump | sed -n 's/^ *- demo_start=\([0-9]*\)$/\1/p'; } 2>/dev/null || true; }
started_mark=$(read_mark)
for page in 2 3 4 5; do
  turned() {
    [ -f "$work/probe/page$page.txt" ] && return 0
    xdotool mousemove --window "$window" $((left + 400 * pw / 800)) $((top + 520 * ph / 600)) click 1
    sleep 0.5
    false
  }
  poll 60 "page $page shows after clicks on the page" turned
done
echo "five pages read; the read mark the global save had as the game started: $started_mark"

# The X server killed while the game runs.
sed -i '/^screen=/d' config.cfg
kill -9 "$xpid"
ends "the X server killed"
wait "$xpid" 2>/dev/null || true
xpid=""
[ "$status" = 255 ] || fail "the X server killed: exit status $status, expected 255"
grep -q "The display was lost" "$work/game.log" || fail "the X server killed: the program does not say why it ends"
grep -q '^screen=full32' config.cfg || fail "the X server killed: the settings were not written"
# The fifth page is line 6 of its label: the read marks were written, in a whole file.
mark=$(read_mark)
[ -n "$mark" ] && [ "$mark" -ge 6 ] ||
  fail "the X server killed: the global save holds the read mark '$mark' (the game started with $started_mark), not the fifth page's 6"
echo "the X server killed: the program ended with status $status and wrote its settings and read marks (up to line $mark)"

# The program and its X server ended together, as at a logout.
start_x
settings false window
sed -i '/^screen=/d' config.cfg
script=""
start_game
kill -TERM "$game" "$xpid"
ends "the program and the X server ended together"
wait "$xpid" 2>/dev/null || true
xpid=""
# Whichever of the two it meets first: the quit, or the lost display during the shut-down.
[ "$status" = 0 ] || [ "$status" = 255 ] || fail "ended with its X server: exit status $status"
grep -q '^screen=window' config.cfg || fail "ended with its X server: the settings were not written"
echo "the program and the X server ended together: the program ended with status $status"
