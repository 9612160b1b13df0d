#!/usr/bin/env bash
# The graph's sixel picture in a real xterm (-ti vt340) under Xvfb: in xterm's default
# configuration, which answers none of the size queries, and at larger fonts. The patch
# page's G shows the picture whole on the text area's top-left cell, as wide as the 80
# columns and above the last row, nothing scrolled; Esc brings the page back pixel for pixel.
# On a failure the screenshots are kept in xterm_sixel_shots/ in the current directory.
# Usage: xterm_sixel.sh path/to/talvo path/to/sixel_shot
set -euo pipefail
for tool in Xvfb xterm xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 0; }
done
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
talvo="$(abs "${1:?usage: xterm_sixel.sh talvo sixel_shot}")"
check="$(abs "${2:?usage: xterm_sixel.sh talvo sixel_shot}")"
kept="$PWD/xterm_sixel_shots"
work="$(mktemp -d)"
xvfb=""
xterm_pid=""
cleanup() {
  if [ -n "$xterm_pid" ]; then kill "$xterm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($case): $*"
  mkdir -p "$kept"
  for f in "$work"/*.ppm; do [ -e "$f" ] && convert "$f" "$kept/$case-$(basename "$f" .ppm).png"; done
  echo "screenshots: $kept"
  [ -s "$work/xterm.log" ] && { echo "--- xterm:"; cat "$work/xterm.log"; }
  exit 1
}

# A display of our own: Xvfb picks a free number and writes it on descriptor 3.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { case=xvfb; cat "$work/xvfb.log"; fail "Xvfb did not start"; }
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

cd "$work"
"$talvo" new TAINIT.TAV >/dev/null

shot() { import -window "$wid" -depth 8 "$1" 2>/dev/null; }
# Waits (up to 10 s) until the window shows something other than $2 (if given) and holds
# still for a tenth of a second, and keeps that as $1.
settled() {
  for _ in $(seq 1 100); do
    if ! shot "$work/a.ppm" || ! { sleep 0.1; shot "$work/b.ppm"; }; then
      sleep 0.1
      continue
    fi
    if cmp -s "$work/a.ppm" "$work/b.ppm" && { [ -z "${2:-}" ] || ! cmp -s "$work/a.ppm" "$2"; } &&
       "$check" area "$work/a.ppm" >/dev/null; then
      mv "$work/a.ppm" "$1"
      return 0
    fi
  done
  return 1
}

# One xterm: $1 names the case, the rest are xterm's options.
run_case() {
  case=$1
  shift
  rm -f "$work"/*.ppm
  xterm -ti vt340 -geometry 80x25+0+0 "$@" \
    -e env TALVO_HOME="$work/home" "$talvo" --no-sound --midi sim 2>"$work/xterm.log" &
  xterm_pid=$!
  wid="$(timeout 10 xdotool search --sync --onlyvisible --pid "$xterm_pid" 2>/dev/null | head -n1)" ||
    fail "no xterm window"
  [ -n "$wid" ] || fail "no xterm window"
  # Without a window manager the keyboard goes to the window under the pointer.
  xdotool mousemove 40 40
  settled "$work/main.ppm" || fail "the main screen never settled"
  xdotool type p
  settled "$work/page.ppm" "$work/main.ppm" || fail "the patch page never came"
  xdotool type g
  settled "$work/graph.ppm" "$work/page.ppm" || fail "the graph never came"
  "$check" picture "$work/page.ppm" "$work/graph.ppm" || fail "the picture is not drawn inside the text area"
  xdotool key Escape
  for _ in $(seq 1 100); do
    shot "$work/back.ppm" && cmp -s "$work/back.ppm" "$work/page.ppm" && break
    sleep 0.1
  done
  cmp -s "$work/back.ppm" "$work/page.ppm" || fail "Esc did not bring the page back as it was"
  read -r _ _ area_width _ < <("$check" area "$work/page.ppm")
  kill "$xterm_pid" 2>/dev/null
  wait "$xterm_pid" 2>/dev/null || true
  xterm_pid=""
}

run_case default
default_width=$area_width
run_case large-font -fa Mono -fs 14
[ "$area_width" -gt "$default_width" ] || fail "the larger font made no larger cells"
# 80 columns wider than the largest picture xterm shows (1000 pixels).
run_case very-large-font -fa Mono -fs 20
[ "$area_width" -gt 1000 ] || fail "the font was not large enough for the case"
echo ok
