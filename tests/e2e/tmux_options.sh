#!/usr/bin/env bash
# The options screen on a real terminal (tmux): the MIDI channel changed with F6, the display
# switched to monochrome and back (the terminal's colours follow), the configuration saved,
# and the channel back in force after a restart.
set -euo pipefail
talvo="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
session=options
source "$(dirname "$0")/tmux_lib.sh"

cd "$work"
"$talvo" new TAINIT.TAV >/dev/null
start() {
  tmx new-session -d -s options -x 80 -y 25 \
    "TALVO_HOME='$work/nohome' TERM=xterm-256color '$talvo' --no-sound; echo EXIT:\$?; sleep 60"
}
title_colours() { tmx capture-pane -e -p -t options | sed -n 1p; }

start
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
grep -q '48;5;130m  TAINIT' <<<"$(title_colours)" || fail "title bar not black on brown"

keys F8
wait_for "Configuration Options"
wait_for "F6   MIDI Channel is 01"
keys F6 F6 F6 F6
wait_for "F6   MIDI Channel is 05"

# Monochrome and back: the box and, after Esc, the title bar change colours on the terminal.
keys F4
wait_for "F4   Video is Monochrome"
keys Escape
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 05"
for _ in $(seq 1 100); do grep -q '48;5;130m' <<<"$(title_colours)" || break; sleep 0.05; done
grep -q '48;5;130m' <<<"$(title_colours)" && fail "title bar still brown in monochrome"
keys o
wait_for "F4   Video is Monochrome"
keys F4
wait_for "F4   Video is Color"
keys Escape
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 05"
for _ in $(seq 1 100); do grep -q '48;5;130m  TAINIT' <<<"$(title_colours)" && break; sleep 0.05; done
grep -q '48;5;130m  TAINIT' <<<"$(title_colours)" || fail "title bar not brown again: $(title_colours)"
grep -q '38;5;130m█' <<<"$(tmx capture-pane -e -p -t options | sed -n 2p)" ||
  fail "side bar not brown again"

# Save, then quit.
keys F8
wait_for "S    Save Configuration File"
keys s
for _ in $(seq 1 100); do [ -s TALVO.CFG ] && break; sleep 0.05; done
[ "$(stat -c %s TALVO.CFG)" = 530 ] || fail "TALVO.CFG is not 530 bytes"
# Slot 6 (offset 265): key 6, length 1, "5".
[ "$(od -An -tx1 -j265 -N4 TALVO.CFG | tr -d ' ')" = 06000135 ] ||
  fail "channel slot is $(od -An -tx1 -j265 -N4 TALVO.CFG)"
keys Escape
keys q
wait_for "Are you sure you want to quit?"
keys y
wait_for "EXIT:0"
tmx kill-session -t options

# The next start reads it: channel 5, and a second save asks before it overwrites.
start
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 05"
keys F8
wait_for "F6   MIDI Channel is 05"
keys s
wait_for "File already exists!  Overwrite? (Y/N) N"
keys n
wait_for "Configuration Options"
keys Escape q
wait_for "Are you sure you want to quit?"
keys y
wait_for "EXIT:0"
echo "PASS"
