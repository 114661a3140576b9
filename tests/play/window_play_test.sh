#!/usr/bin/env bash
# The demo game played in a real X server (Xvfb, SDL's dummy audio) as a person plays it, through
# xdotool: the title's New game clicked, Return pressed through pages, a quick save on its
# function key answered Yes, a second instance started meanwhile (it must exit 0 at once without
# a window), then the window closed as a window manager closes it and the close question answered
# OK. The program must exit 0, leaving the quick save and its rewritten "config.cfg". Screenshots
# are checked loosely: not blank, and the text window changes from page to page.
#
# Real time is polled in short steps against generous limits, never waited out: a sanitizer build
# on a busy machine is slow to start and to draw. The game's own input-script probe says when the
# title is ready; everything else is seen on the screen.
# Usage: window_play_test.sh <program> <window_probe> <demo data folder> <module folder>
set -euo pipefail
program=$(realpath "$1")
probe=$(realpath "$2")
data=$(realpath "$3")
modules=$(realpath "$4")
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
if [ -z "${VESK_IN_XVFB:-}" ]; then
  exec env VESK_IN_XVFB=1 timeout 240 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
fi

source "$(dirname "$0")/play_helpers.sh"
play_prepare window_play

# The text window's text area (left, top, width, height).
text_box=(40 450 720 140)
# settled <before.png> <changed> <bright> [box]: a fresh shot whose box (the text area by default)
# differs from before in as many pixels, holds as many bright (text) pixels and has stopped
# changing since the previous shot, but for a few hundred pixels of the blinking wait cursor: a
# page typed out, not a scene fade, a black screen or typing.
settled() {
  local previous=$last box=("${@:4}") changed moved bright
  [ ${#box[@]} -eq 4 ] || box=("${text_box[@]}")
  shot
  changed=$("$probe" changed "$1" "$last" "${box[@]}")
  moved=$("$probe" changed "$previous" "$last" "${box[@]}")
  bright=$("$probe" bright "$last" "${box[@]}")
  [ "$changed" -ge "$2" ] && [ "$bright" -ge "$3" ] && [ "$moved" -le 300 ]
}

VESK_INPUT_SCRIPT="$work/probe.txt" VESK_TREE_DUMP="$work/probe" "$program" >"$work/game.log" 2>&1 &
game=$!
poll 90 "the title is ready" test -f "$work/probe/title.txt"
poll 10 "the window shows" find_window
shot
title=$last
[ "$colours" -ge 100 ] || fail "the title screen has $colours colours"
echo "title: $colours colours"

# New game: the first title button, at x 290-510, y 300-340.
xdotool mousemove --window "$window" 400 320 click 1
poll 30 "the first page shows" settled "$title" 500 400
first=$last
echo "first page: $(basename "$last")"
# Return through pages: each press finishes the typing or turns the page; the text area changes.
page=$first
for n in 1 2 3; do
  key Return
  poll 20 "Return $n changes the text window" settled "$page" 200 400
  page=$last
  echo "after Return $n: $(basename "$last")"
done
"$probe" changed "$first" "$page" "${text_box[@]}" | { read -r n; [ "$n" -ge 200 ]; } ||
  fail "the text after three pages is the first page's"
echo "pages: the text window changed on each of 3 presses"

# Quick save on its function key; the question's default is No, so Left moves to Yes.
key F7
poll 20 "the quick-save question shows" settled "$page" 500 100 180 240 440 120
echo "question: $(basename "$last")"
key Left
key Return
poll 20 "the quick save is written" test -s save/quick.sav
echo "quick save: written"

# A second instance exits 0 at once and opens no window.
second=0
"$probe" nowindow timeout 60 "$program" >"$work/second.log" 2>&1 || second=$?
[ "$second" -eq 0 ] || { cat "$work/second.log" >&2; fail "the second instance (status $second)"; }
echo "second instance: exited 0 without a window"

# The window manager's close: the program asks in a message box of its own window; Return on it
# answers OK.
before=$("$probe" list)
"$probe" close "$window"
box_shows() {
  box=$(comm -13 <(echo "$before" | sort) <("$probe" list | sort) | head -n 1)
  [ -n "$box" ]
}
poll 20 "the close question shows" box_shows
xdotool windowfocus --sync "$box"
key Return
ended() { ! kill -0 "$game" 2>/dev/null; }
deadline=$((SECONDS + 30))
until ended; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the program does not end after the close question"
  sleep 0.1
done
status=0
wait "$game" || status=$?
game=""
[ "$status" -eq 0 ] || fail "the program exited $status"
[ -s save/quick.sav ] || fail "no quick save"
grep -q '^screen=window' config.cfg || fail "config.cfg was not written back"
echo "closed: exit status 0, the quick save and the settings written"
