#!/usr/bin/env bash
# The program started headless on copies of the demo game's data as a user may leave them: with
# "config.cfg" missing, empty or garbage it must start with the defaults, reach the title and
# write "config.cfg" on exit; with one of its archives cut short, damaged in its index or deleted
# it must say so once, naming the archive, and exit non-zero instead of opening a window in which
# nothing can be done, and so without its scenario tables; with a file in the place of its save
# folder, a new game must say over its first page that the settings and read marks cannot be
# saved, once (no box as it ends); with no display and without VESK_HEADLESS=1 it must say in one
# line that it cannot open one, and end with status 255 instead of running unseen.
# Usage: start_test.sh <program> <demo data folder>
set -euo pipefail
program=$(realpath "$1")
data=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The single-instance lock of this run only.
export XDG_RUNTIME_DIR="$work"
export VESK_HEADLESS=1
printf '0 wait AvgTitleButton#5\n200 quit\n' >"$work/title.txt"

failed=0
# run <case> <expected status> <expected text in the boxes, or ""> [input script]
run() {
  local what=$1 status=$2 said=$3 script=${4:-$work/title.txt} got=0
  (cd "$work/run" && VESK_INPUT_SCRIPT="$script" VESK_TREE_DUMP="$work/trees" timeout 300 "$program") >"$work/out.txt" 2>&1 ||
    got=$?
  local boxes
  boxes=$(grep -c '^\[message box\]' "$work/out.txt" || true)
  if [ "$got" != "$status" ]; then
    echo "FAILED: $what: exit status $got, expected $status" >&2
    failed=1
  elif [ -n "$said" ] && ! grep -q "^\[message box\] .*$said" "$work/out.txt"; then
    echo "FAILED: $what: no box says \"$said\"" >&2
    failed=1
  elif [ "$status" = 0 ] && [ "$boxes" != 0 ]; then
    echo "FAILED: $what: $boxes message boxes" >&2
    failed=1
  elif [ "$status" != 0 ] && [ "$boxes" -gt 2 ]; then
    echo "FAILED: $what: $boxes message boxes, expected the report and the end" >&2
    failed=1
  else
    echo "$what: exit $got, $boxes boxes"
    return
  fi
  cat "$work/out.txt" >&2
}
fresh() {
  rm -rf "$work/run"
  cp -r "$data" "$work/run"
}

for config in missing empty garbage; do
  fresh
  case $config in
    missing) rm -f "$work/run/config.cfg" ;;
    empty) : >"$work/run/config.cfg" ;;
    garbage) head -c 3000 /dev/urandom >"$work/run/config.cfg" ;;
  esac
  run "config.cfg $config" 0 ""
  if ! grep -qs '^screen=window' "$work/run/config.cfg"; then
    echo "FAILED: config.cfg $config: not written on exit" >&2
    failed=1
  fi
done

fresh
size=$(stat -c %s "$work/run/pic")
truncate -s $((size - 1000)) "$work/run/pic"
run "picture archive cut short" 255 "(pic)"

fresh
# The index is the archive's last part: its last kilobytes overwritten.
dd if=/dev/zero of="$work/run/pic" bs=1 count=2048 seek=$((size - 2048)) conv=notrunc status=none
run "picture archive with a damaged index" 255 "(pic)"

fresh
rm "$work/run/se"
run "sound-effect archive deleted" 255 "(se)"

# Without its story (the scenario folder emptied, or a table the project names gone) the game has
# nothing to run: it says what is missing, instead of a window that shows nothing.
fresh
rm -rf "${work:?}/run/scenario/"*
run "scenario folder empty" 255 "(scenario/_project)"

fresh
rm "$work/run/scenario/backlog.csv"
run "a scenario table of the project deleted" 255 "(scenario/backlog)"

# The game's first global save fails before its first page is up: the notice waits for that page
# (a wait that sees nothing for 60 s ends the run with status 3).
fresh
rm -rf "$work/run/save" "$work/trees"
: >"$work/run/save"
mkdir "$work/trees"
printf '%s\n' "0 wait AvgTitleButton#5" "1400 click AvgTitleButton#0" "1500 wait text:設定と既読の記録を保存できませんでした" \
  "1800 dump notice" "1900 quit" >"$work/notice.txt"
run "save folder a file" 0 "" "$work/notice.txt"
for shown in AvgCommonMsgBox "放課後の図書室は、いつもより静かだった。"; do
  if ! grep -q "$shown" "$work/trees/notice.txt" 2>/dev/null; then
    echo "FAILED: save folder a file: $shown is not on the screen with the notice" >&2
    failed=1
  fi
done

# No display, and no VESK_HEADLESS=1 to ask for a run without one. (The system's libraries keep
# what they allocated when SDL gave up on the display.)
fresh
got=0
(cd "$work/run" && env -u VESK_HEADLESS -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
  timeout 60 "$program") >"$work/out.txt" 2>&1 || got=$?
if [ "$got" != 255 ] || [ "$(wc -l <"$work/out.txt")" != 1 ] || ! grep -q '^No display could be opened: ' "$work/out.txt"; then
  echo "FAILED: no display: exit status $got, expected 255 and one line that says why" >&2
  cat "$work/out.txt" >&2
  failed=1
else
  echo "no display: exit $got: $(cat "$work/out.txt")"
fi

exit $failed
