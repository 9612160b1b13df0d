#!/usr/bin/env bash
# End to end on a real terminal: the kit demo runs in a private tmux server (100 x 30). The
# screen must show centred framed boxes in their colours, keys sent by tmux must arrive
# decoded, and the terminal must be left as it was found after q and after kill -TERM.
# Usage: tmux_kit.sh path/to/talvo_kitdemo
set -u
demo=${1:?usage: tmux_kit.sh talvo_kitdemo}
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: end-to-end terminal test skipped"
  exit 0
fi
export LC_ALL=C.UTF-8
work=$(mktemp -d)
sock=talvo-e2e-$$
tm() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
target=
fail() {
  echo "FAIL: $*"
  if [ -n "$target" ]; then
    echo "--- screen of $target:"
    tm capture-pane -p -t "$target" 2>/dev/null
  fi
  exit 1
}
screen() { tm capture-pane -p -t "$target"; }
row() { screen | sed -n "${1}p"; }
# Waits (at most 10 s) until the pane shows the text.
wait_for() {
  for _ in $(seq 200); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the screen never showed '$1'"
}

# The pane: the demo between two snapshots of the terminal's modes.
cat >"$work/pane.sh" <<'PANE'
work=$1; shift
stty -g >"$work/before"
echo BEFORE-DEMO
sh -c 'echo $$ >"$0/pid"; exec "$@"' "$work" "$@"
echo "rc=$?" >"$work/rc"
stty -g >"$work/after"
stty -a >"$work/after-a"
echo AFTER-DEMO
exec sleep 600
PANE

start() {  # name, environment assignments...
  target=$1
  shift
  rm -f "$work/pid" "$work/rc" "$work/before" "$work/after" "$work/after-a"
  tm new-session -d -s "$target" -x 100 -y 30 \
    "env $* sh '$work/pane.sh' '$work' '$demo'" || fail "tmux would not start"
  wait_for READY
}

terminal_intact() {  # expected rc
  wait_for AFTER-DEMO
  [ "$(cat "$work/rc")" = "rc=$1" ] || fail "demo ended with $(cat "$work/rc"), expected rc=$1"
  cmp -s "$work/before" "$work/after" || fail "terminal modes changed: $(cat "$work/after-a")"
  grep -qE '(^| )icanon( |$)' "$work/after-a" || fail "icanon is off after the demo"
  grep -qE '(^| )echo( |$)' "$work/after-a" || fail "echo is off after the demo"
  [ "$(tm display -p -t "$target" '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
  [ "$(tm display -p -t "$target" '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
  screen | grep -qF BEFORE-DEMO || fail "the screen from before the demo is not back"
  screen | grep -qF READY && fail "the demo's screen is still shown"
  return 0
}

# --- 1: true colour; boxes, glyphs, keys, quit with q -------------------------------------
start colour COLORTERM=truecolor TERM=screen
# 80 x 25 centred in 100 x 30: screen cell (c, r) is pane cell (c + 10, r + 2).
[ "$(row 3)" = "           TALVO terminal kit" ] || fail "title not at its place: '$(row 3)'"
box_top="            ╔$(printf '═%.0s' $(seq 34))╗"
[ "$(row 5)" = "$box_top" ] || fail "top of the first box: '$(row 5)'"
[ "$(row 11)" = "            ╚$(printf '═%.0s' $(seq 34))╝" ] || fail "bottom of the first box"
row 7 | grep -qF "            ║ Yellow on blue                   ║" || fail "inside the first box"
row 18 | grep -qF "║ »F1∙Help« ¿ █ ► ↑↓→←             ║" || fail "PC glyphs: '$(row 18)'"
colours=$(tm capture-pane -e -p -t "$target")
line7=$(printf '%s\n' "$colours" | sed -n 7p)
line16=$(printf '%s\n' "$colours" | sed -n 16p)
case $line7 in *'38;2;255;255;85m'*'48;2;0;0;170m'*) ;; *) fail "first box not yellow on blue" ;; esac
case $line16 in *'38;2;255;255;255m'*'48;2;170;0;0m'*) ;; *) fail "second box not white on red" ;; esac
case $(printf '%s\n' "$colours" | sed -n 3p) in *'38;2;0;0;0m'*'48;2;170;170;170m'*) ;;
  *) fail "title not black on grey" ;; esac

count=0
key() {  # tmux key name, expected echo
  tm send-keys -t "$target" "$1"
  count=$((count + 1))
  wait_for "COUNT $count"
  row 24 | grep -qxF "           $2" || fail "key $1 gave '$(row 24)', expected '$2'"
}
key F1 "KEY 00 3B"
key F5 "KEY 00 3F"
key F10 "KEY 00 44"
key Up "KEY 00 48"
key Down "KEY 00 50"
key Left "KEY 00 4B"
key Right "KEY 00 4D"
key Home "KEY 00 47"
key End "KEY 00 4F"
key PgUp "KEY 00 49"
key PgDn "KEY 00 51"
key Escape "KEY 1B"
key a "KEY 61"
key Z "KEY 5A"
key Enter "KEY 0D"
key BSpace "KEY 08"
key C-u "KEY 15"
key Escape "KEY 1B"
tm send-keys -t "$target" q
terminal_intact 0

# --- 2: monochrome by NO_COLOR; ended by kill -TERM ---------------------------------------
start mono NO_COLOR=1 TERM=screen-256color
mono=$(tm capture-pane -e -p -t "$target")
printf '%s\n' "$mono" | grep -q '38;2\|38;5\|\[3[0-7]m' && fail "colours despite NO_COLOR"
case $(printf '%s\n' "$mono" | sed -n 3p) in *'[7m'*'TALVO'*) ;; *) fail "title not inverse" ;; esac
[ "$(row 5)" = "$box_top" ] || fail "monochrome box: '$(row 5)'"
kill -TERM "$(cat "$work/pid")"
terminal_intact 143

echo "tmux_kit: all checks passed"
