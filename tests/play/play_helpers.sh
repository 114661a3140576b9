# Shared by the real-window tests, sourced after they have set program, probe, data and modules
# and entered the X server. Prepares the run: the screenshots folder "<name>_shots" in the folder
# the test was started in (kept for looking at), a scratch folder with a copy of the demo data
# as the current folder, a fresh save folder, the test's module folder, a single-instance lock of
# this run only, and the probe script that writes the title's tree to "$work/probe/title.txt"
# once the sixth title button has shown and the buttons have settled (no input comes from it).
# Usage: play_prepare <name>
play_prepare() {
  shots_dir="$PWD/$1_shots"
  rm -rf "$shots_dir" && mkdir -p "$shots_dir"
  work=$(mktemp -d)
  trap play_cleanup EXIT
  cp -r "$data" "$work/run"
  cd "$work/run"
  rm -rf save && mkdir save
  sed -i "s#^module=.*#module=$modules/\r#" config.cfg
  mkdir "$work/probe"
  export XDG_RUNTIME_DIR="$work"
  export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
  # The X libraries keep their allocations to the end; only our own code is checked for leaks.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
  printf '0 wait AvgTitleButton#5\n1500 dump title\n' >"$work/probe.txt"
}
game=""
play_cleanup() {
  if [ -n "$game" ] && kill -0 "$game" 2>/dev/null; then kill "$game" 2>/dev/null || true; fi
  rm -rf "$work"
}

fail() {
  echo "FAILED: $*" >&2
  echo "--- the program's output:" >&2
  cat "$work/game.log" >&2 || true
  exit 1
}
# poll <seconds> <what> <command...>: runs the command every tenth of a second until it succeeds.
# Real time is polled in short steps against generous limits, never waited out: a sanitizer build
# on a busy machine is slow to start and to draw.
poll() {
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what (not within ${limit} s)"
    kill -0 "$game" 2>/dev/null || fail "$what (the program ended)"
    sleep 0.1
  done
}
# A picture of the window as "$last"; its count of colours in "$colours".
shots=0
shot() {
  shots=$((shots + 1))
  last="$shots_dir/$shots.png"
  colours=$("$probe" shot "$window" "$last")
}
find_window() { window=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | head -n 1) && [ -n "$window" ]; }
key() { xdotool key --clearmodifiers "$1"; }
