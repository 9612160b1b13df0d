#!/usr/bin/env bash
# Master mode on a real terminal (tmux): change the Matrix-6 master's MIDI channel, Quick Save
# it as a master file under the library's name, quit without saving the library, start again
# and load the master file back: the changed channel is shown again.
set -euo pipefail
talvo="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
session=master
source "$(dirname "$0")/tmux_lib.sh"

cd "$work"
"$talvo" new TAINIT.TAV >/dev/null
cp TAINIT.TAV original.bin
start() {
  tmx new-session -d -s master -x 80 -y 25 \
    "TALVO_HOME='$work/nohome' TERM=xterm-256color '$talvo' --no-sound; echo EXIT:\$?; sleep 60"
  expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
}
channel_row() {
  expect_row 6 "█ 00 MIDI Basic Channel       $1 30 Vibrato Speed            30          █"
}

start
keys F9
expect_row 4 "█ Master  (Matrix-6(R) Format)                                                 █"
channel_row "1       "
expect_row 24 "  F1∙Send MIDI    F3∙Files      F5∙Patch Map    F7∙Master/Global  F9∙Options"

# Edit mode: F8 on the channel gives the highest one.
keys e
wait_for "<Esc> to exit Edit Mode"
keys F8
channel_row "16      "
expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"
keys Escape
expect_row 24 "  F1∙Send MIDI    F3∙Files      F5∙Patch Map    F7∙Master/Global  F9∙Options"

# Quick Save writes the master area under the library's name with .TVM.
keys F3; wait_for "(L)oad   (S)ave   (Q)uick Save   (O)ptions   (P)ath    <Esc> to quit"
keys q
for _ in $(seq 1 100); do [ -f TAINIT.TVM ] && break; sleep 0.05; done
[ -f TAINIT.TVM ] || fail "TAINIT.TVM was not written: $(ls -A)"
[ "$(stat -c %s TAINIT.TVM)" = 479 ] || fail "TAINIT.TVM is not 479 bytes"
[ "$(od -An -tx1 -j27 -N2 TAINIT.TVM | tr -d ' ')" = "0f00" ] || fail "the channel byte is not 15"
cmp -s TAINIT.TAV original.bin || fail "the library file changed"

# Leave master mode and quit without saving the library.
keys Escape
expect_row 24 "  F1∙Send MIDI    F3∙Files        F5∙Bank Mode    F7∙Split Mode   F9∙Master"
keys Escape; wait_for "Are you sure you want to quit? (Y/N)"; keys y
wait_for "EXIT:0"
tmx kill-session -t master

# Started again, the library holds its old master; the master file brings the change back.
start
keys F9
channel_row "1       "
keys F3; wait_for "File Commands"; keys l
wait_for "Use cursor keys to select a file, <Enter> to load file, <Esc> to exit."
expect_row 4 "║    »TAINIT«                                                                  ║"
keys Enter
channel_row "16      "
expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"
keys Escape; keys Escape; wait_for "Are you sure you want to quit? (Y/N)"; keys y
wait_for "EXIT:0"
echo "PASS"
