#!/usr/bin/env bash
# The graphs on a real terminal (tmux): tmux has no kitty graphics, so unless it answers
# that it has sixel the envelopes show as braille dots with their values as text; Esc
# brings the text screen back exactly.
set -euo pipefail
demo="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
session=graph
source "$(dirname "$0")/tmux_lib.sh"
export LC_ALL=C.UTF-8

tmx new-session -d -s graph -x 80 -y 25 "TERM=xterm-256color '$demo'; echo EXIT:\$?; sleep 60"
wait_for "GRAPH DEMO presenter"
kind="$(row 2 | sed 's/.*presenter //')"
[ "$kind" = "text" ] || [ "$kind" = "sixel" ] || fail "tmux was given the $kind presenter"
if [ "$kind" = "sixel" ]; then
  # This tmux passes sixel on: the braille picture is checked with the presenter forced.
  keys q; wait_for "EXIT:0"
  tmx kill-session -t graph
  tmx new-session -d -s graph -x 80 -y 25 "TERM=xterm-256color '$demo' text; echo EXIT:\$?; sleep 60"
  wait_for "GRAPH DEMO presenter text"
fi
before="$(tmx capture-pane -p -t graph)"

keys g
wait_for "Envelope 1"
wait_for "Freq Mod by ENV1: -20"
wait_for "Envelope 3"
wait_for "<Escape> to exit..."
screen="$(tmx capture-pane -p -t graph)"
grep -qF "⣀" <<<"$screen" || fail "no braille dots in the picture"
keys x  # ignored
sleep 0.2
tmx capture-pane -p -t graph | grep -qF "Envelope 1" || fail "a key other than Esc ended the graph"
keys Escape
wait_for "BACK 1"
after="$(tmx capture-pane -p -t graph | sed '4d')"
[ "$after" = "$(sed '4d' <<<"$before")" ] || fail "the text screen did not come back as it was"

keys t
wait_for "Tracking Generator"
wait_for "Track Point 5:  "
keys Escape
wait_for "BACK 2"
keys q
wait_for "EXIT:0"
echo ok
