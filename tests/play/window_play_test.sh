#!/usr/bin/env bash
# The demo game played in a real X server (Xvfb, SDL's disk audio into a file) as a person plays
# it, through xdotool: the title's New game clicked, Return pressed through pages (the second
# shows its speaker's stand on the library), backlog mode opened on Page Up with the toolbar
# free and its panel's play and stop buttons clicked (the voice heard again, the page back), a
# quick save on its function key answered Yes, a second instance started meanwhile (it must exit
# 0 at once without a window), the choice to stay in the library, auto-play started and stopped
# by its panel's stop button, reached once with the toolbar away and once from the shown toolbar
# (a second's rest on it, the panel staying under the pointer), then auto-play through the story
# to the library card's name prompt, a name typed into its dialog and accepted, then the window
# closed as a window manager closes it and the close question answered OK. The program must exit
# 0, leaving the quick save, the name in the global save and its rewritten "config.cfg".
# Screenshots are checked loosely: not blank, the text window changes from page to page, the
# staged page shows the stand's colours over the background's, and the auto-play panel's buttons
# show until its stop. CI runs it on the optimised program of scripts/play (.ci/run).
#
# Real time is polled in short steps against generous limits, never waited out: a sanitizer build
# on a busy machine is slow to start and to draw. The game's own input-script probe says when the
# title is ready; everything else is seen on the screen.
# Usage: window_play_test.sh <program> <window_probe> <demo data folder> <module folder> <data tool>
set -euo pipefail
program=$(realpath "$1")
probe=$(realpath "$2")
data=$(realpath "$3")
modules=$(realpath "$4")
vdata=$(realpath "$5")
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
if [ -z "${VESK_IN_XVFB:-}" ]; then
  exec env VESK_IN_XVFB=1 timeout 600 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
fi

source "$(dirname "$0")/play_helpers.sh"
play_prepare window_play
# The sound as the program played it: 16-bit stereo at 44.1 kHz, 176.4 bytes a millisecond.
sound="$work/sound.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$sound"
sound_ms() { echo $(($(stat -c %s "$sound" 2>/dev/null || echo 0) * 10 / 1764)); }
# A voice is rough where the demo's music is a smooth low tone: voiced <from ms> holds when at
# least 300 ms of rough sound have played since then (longer than the system sounds, which are
# smooth but for the confirm chime's top); quiet when the last second had none.
rough_level=600
voiced() { [ "$("$probe" rough "$sound" "$1" "$(sound_ms)" "$rough_level")" -ge 30 ]; }
quiet() {
  local now
  now=$(sound_ms)
  [ "$now" -ge 1000 ] && [ "$("$probe" rough "$sound" $((now - 1000)) "$now" "$rough_level")" -eq 0 ]
}
# Where the control panels' buttons stand, from the toolbar's layout in the demo data: the panels
# ride on the bar, which stands its own height lower while it is away. panel_button <layer> <n>
# [out] prints the centre "x y" of the layer's rect n with the bar away (or out).
"$vdata" extract pic parts/toolbar/toolbar.pgx "$work/toolbar.pgx"
"$vdata" pgx-unpack "$work/toolbar.pgx" "$work/toolbar.png" "$work/toolbar.json"
layout_rect() {
  tr -d ' \n' <"$work/toolbar.json" | grep -o "\"$1\":\[[^%]*" | grep -o '\[[-0-9,]*\]' | sed -n "$(($2 + 1))p" | tr '[],' '   '
}
panel_button() {
  local bar button
  read -r -a bar < <(layout_rect %bar 0)
  read -r -a button < <(layout_rect "$1" "$2")
  [ ${#bar[@]} -eq 4 ] && [ ${#button[@]} -eq 4 ] || fail "no rect $2 of $1 in the toolbar's layout"
  local lift=$((bar[3] - bar[1]))
  [ "${3:-}" != out ] || lift=0
  echo $(((button[0] + button[2]) / 2)) $(((button[1] + button[3]) / 2 + lift))
}
# panel_in <shot> <x> <y>: the panel's stop button centred there shows in the shot: its square,
# white (cream while the pointer is on it), on its face of the bar's own dark blue, whatever the
# page behind. panel_shows <x> <y>: the same in a fresh shot.
panel_in() {
  local ink
  for ink in f0f4ff fff8dc; do
    [ "$("$probe" near "$1" "$ink" 16 $(($2 - 5)) $(($3 - 5)) 10 10)" -ge 90 ] &&
      [ "$("$probe" near "$1" 222a46 16 $(($2 - 16)) $(($3 - 16)) 32 32)" -ge 300 ] && return 0
  done
  return 1
}
panel_shows() {
  shot
  panel_in "$last" "$1" "$2"
}
# Onto a panel's button, a second's rest (a bar that the pointer brings out has come out by then
# and lifted the panel from under it), a picture, a click.
click_panel() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 1
  shot
  xdotool click 1
}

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
  if [ "$n" -eq 1 ]; then
    # The second page stages the first stand on the library: her light hair above her face,
    # the wall between the left shelves and the window beside her.
    hair=$("$probe" near "$last" e6e6f0 24 342 132 116 40)
    wall=$("$probe" near "$last" 674d3c 24 266 100 28 200)
    [ "$hair" -ge 2500 ] && [ "$wall" -ge 3000 ] ||
      fail "the staged page shows $hair pixels of the stand's hair and $wall of the library's wall"
    echo "staged page: $hair pixels of hair over $wall of wall"
  fi
done
"$probe" changed "$first" "$page" "${text_box[@]}" | { read -r n; [ "$n" -ge 200 ]; } ||
  fail "the text after three pages is the first page's"
echo "pages: the text window changed on each of 3 presses"

# Backlog mode on Page Up: it opens on the page before, 小夜's, and plays her voice again. Once
# that has ended, the panel's play button plays it once more and its stop button leaves, back to
# the page as it was. The toolbar is free (not pinned), so the pointer on the panel must not bring
# it out.
read -r sx sy < <(panel_button %his_btn 1)
read -r px py < <(panel_button %his_btn 2)
before=$(sound_ms)
key Page_Up
backlog_up() { panel_shows "$sx" "$sy" && [ "$("$probe" changed "$page" "$last" "${text_box[@]}")" -ge 200 ]; }
poll 30 "the backlog shows the page before with its panel" backlog_up
poll 20 "the backlog replays the voice as it opens" voiced "$before"
poll 20 "the voice ends" quiet
echo "backlog: $(basename "$last"), its voice heard as it opened"
clicked=$(sound_ms)
click_panel "$px" "$py"
poll 20 "the panel's play button at $px,$py replays the voice" voiced "$clicked"
echo "backlog play at $px,$py: $(basename "$last"), the voice heard again"
click_panel "$sx" "$sy"
page_back() {
  shot
  [ "$("$probe" changed "$page" "$last" "${text_box[@]}")" -le 300 ]
}
poll 20 "the panel's stop button at $sx,$sy leaves the backlog" page_back
page=$last
echo "backlog stop at $sx,$sy: the page again, $(basename "$last")"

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

# Return up to the choice, two pages on; its first plate stays in the library. The quick save's
# notice may still be up and take a key. The choice shows as its light plates (the first at
# 170,150 460x52).
xdotool windowfocus --sync "$window"
choice_up() {
  shot
  [ "$("$probe" near "$last" d2d7e6 20 180 160 440 30)" -ge 8000 ]
}
for n in 1 2 3 4; do
  key Return
  deadline=$((SECONDS + 6))
  while [ "$SECONDS" -lt "$deadline" ] && ! choice_up; do sleep 0.1; done
  choice_up && break
done
choice_up || fail "the choice shows"
page=$last
# The plates take no click until the window has opened.
sleep 1
xdotool mousemove --window "$window" 400 176
sleep 0.3
xdotool click 1
poll 30 "the page after the choice shows" settled "$page" 200 400
page=$last
echo "choice: the library"
# Auto-play (its function key, F11), stopped by its panel's stop button (its first) with the
# toolbar free: the panel slides away.
read -r sx sy < <(panel_button %auto_btn 0)
read -r ux uy < <(panel_button %auto_btn 0 out)
key F11
poll 30 "the auto-play panel shows" panel_shows "$sx" "$sy"
click_panel "$sx" "$sy"
stopped=$last
# Back where the choice left the pointer, away from the panel.
xdotool mousemove --window "$window" 400 176
panel_gone() { ! panel_shows "$sx" "$sy" && ! panel_in "$last" "$ux" "$uy"; }
poll 20 "the auto-play panel's stop button at $sx,$sy ends auto-play" panel_gone
echo "auto-play stop at $sx,$sy: $(basename "$stopped"), the panel gone in $(basename "$last")"
# Auto-play again, its stop reached from the shown toolbar: the pointer at the foot of the
# screen brings the bar out, which lifts the panel with it; up on the stop button there, a
# second's rest keeps both out (the bar does not leave a pointer on its panel), and the click
# stops auto-play.
key F11
poll 30 "the auto-play panel shows again" panel_shows "$sx" "$sy"
xdotool mousemove --window "$window" 400 590
poll 10 "the toolbar comes out and lifts the panel to $ux,$uy" panel_shows "$ux" "$uy"
click_panel "$ux" "$uy"
rested=$last
panel_in "$rested" "$ux" "$uy" || fail "the panel left the pointer resting on its stop button at $ux,$uy"
xdotool mousemove --window "$window" 400 176
poll 20 "the auto-play panel's stop button at $ux,$uy, reached from the toolbar, ends auto-play" panel_gone
echo "auto-play stop at $ux,$uy from the toolbar: $(basename "$rested"), the panel gone in $(basename "$last")"
# Auto-play again turns the pages up to the name prompt, a dark panel over the middle of the
# screen (200,205 400x190) that the story's pictures never show.
prompt_up() {
  shot
  [ "$("$probe" near "$last" 151a33 20 215 215 370 165)" -ge 20000 ]
}
key F11
poll 240 "the name prompt shows" prompt_up
sleep 0.5
shot
prompt=$last
echo "name prompt: $(basename "$last")"
# Change (the upper left button): the dialog, the family name, Tab, the given name, Return.
xdotool mousemove --window "$window" 338 319 click 1
poll 20 "the name dialog shows" settled "$prompt" 3000 100 240 218 320 164
# The kana get key codes of their own first: xdotool's type would map each to a spare key code
# while it types, and a character whose mapping changed before the game read its key is lost.
"$probe" keymap "やまだひかり"
xdotool key --delay 200 U3084 U307E U3060
key Tab
xdotool key --delay 200 U3072 U304B U308A
sleep 0.3
shot
typed=$last
key Return
# The prompt again with the new name in its text (at 230,225 340x60); accepted (the lower right
# button).
poll 20 "the prompt shows the new name" settled "$prompt" 100 50 230 225 340 60
prompt_up || fail "the prompt after the dialog"
xdotool mousemove --window "$window" 462 359 click 1
poll 30 "the page with the name shows" settled "$page" 200 400
echo "name: entered, page $(basename "$last")"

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
# The names the prompt accepted, as the global save keeps them (its only texts of that kind).
names=$("$vdata" unseal save/data0000.sav | "$vdata" dump | iconv -f CP932 -t UTF-8 | grep -E '"(やまだ|ひかり)"' || true)
grep -q 'first="ひかり"' <<<"$names" && grep -q 'last="やまだ"' <<<"$names" || fail "the global save holds the names: $names"
echo "closed: exit status 0, the quick save, the names and the settings written"
