#!/usr/bin/env bash
# Pastes on a real terminal (tmux in bracketed-paste mode): a megabyte of "x" pasted at the
# main screen runs no command, and a paste at the naming prompt is the name, cut to its eight
# characters.
set -euo pipefail
talvo="$1"
session=paste
source "$(dirname "$0")/tmux_lib.sh"

cd "$work"
"$talvo" new TAINIT.TAV >/dev/null
head -c 1048576 /dev/zero | tr '\0' x > big.txt
printf 'pasted name\n' > name.txt

tmx new-session -d -s paste -x 80 -y 25 \
  "TERM=xterm-256color \"$talvo\" --no-sound; echo EXIT:\$?; sleep 60"
expect_row 3 "█»00. BASIC 00«   20. BASIC 20    40. BASIC 40    60. BASIC 60    80. BASIC 80 █"
before="$(tmx capture-pane -p -t paste)"

# Typed, x opens the Matrix-1000 commands; pasted, it is dropped whole.
tmx load-buffer -b big big.txt
tmx paste-buffer -p -b big -t paste
keys Down  # a key after the paste: the screen then shows it was read past
expect_row 4 "█»01. BASIC 01«   21. BASIC 21    41. BASIC 41    61. BASIC 61    81. BASIC 81 █"
tmx capture-pane -p -t paste | grep -q "Matrix-1000" && fail "the paste ran a command"
[ "$(row 1)" = "$(sed -n 1p <<<"$before")" ] || fail "the title changed"

# At the naming prompt the paste is the name, upper-cased and cut to eight characters; the
# line break inside it is no Enter.
keys n; wait_for " New Name: "
tmx load-buffer -b name name.txt
tmx paste-buffer -p -b name -t paste
# Eight characters end the prompt by themselves, as typing them would.
expect_row 4 "█»01. PASTED N«   21. BASIC 21    41. BASIC 41    61. BASIC 61    81. BASIC 81 █"

keys Escape; wait_for "Are you sure you want to quit? (Y/N) N"; keys y
wait_for "EXIT:0"
echo "tmux paste: ok"
