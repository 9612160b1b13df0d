#!/usr/bin/env bash
# The editor on a real terminal (tmux): the main screen cell for cell, its colours, keys as
# tmux sends them, naming a patch and taking it back, quitting, and the terminal intact
# afterwards, also after SIGTERM.
set -euo pipefail
talvo="$1"
session=main
source "$(dirname "$0")/tmux_lib.sh"

cd "$work"
"$talvo" new TAINIT.TAV >/dev/null
start() {
  tmx new-session -d -s main -x 80 -y 25 \
    "echo BEFORE-TALVO; TERM=xterm-256color sh -c 'echo \$\$ > pid; exec \"$talvo\" --no-sound'; echo EXIT:\$?; stty -a > stty.txt; sleep 60"
}

start
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
expect_row 3 "█»00. BASIC 00«   20. BASIC 20    40. BASIC 40    60. BASIC 60    80. BASIC 80 █"
expect_row 22 "█ 19. BASIC 19    39. BASIC 39    59. BASIC 59    79. BASIC 79    99. BASIC 99 █"
expect_row 24 "  F1∙Send MIDI    F3∙Files        F5∙Bank Mode    F7∙Split Mode   F9∙Master"
expect_row 25 "  F2∙Receive      F4∙Send Patch   F6∙Patch Mode   F8∙Options      F10∙Help"

# Colours: black on brown title, cyan product name, white on magenta selection, brown bars.
colours="$(tmx capture-pane -e -p -t main)"
title="$(sed -n 1p <<<"$colours")"
grep -q '48;5;130m  TAINIT' <<<"$title" || fail "title bar not black on brown: $title"
grep -q '38;5;37mTALVO v4.0' <<<"$title" || fail "product name not cyan: $title"
grep -q '48;5;127m»00. BASIC 00«' <<<"$(sed -n 3p <<<"$colours")" || fail "selection not white on magenta"
grep -q '38;5;130m█' <<<"$(sed -n 2p <<<"$colours")" || fail "side bar not brown"

# Movement with the keys as tmux sends them.
tmx send-keys -t main Down Down Right
expect_row 5 "█ 02. BASIC 02   »22. BASIC 22«   42. BASIC 42    62. BASIC 62    82. BASIC 82 █"
tmx send-keys -t main End
expect_row 22 "█ 19. BASIC 19    39. BASIC 39    59. BASIC 59    79. BASIC 79   »99. BASIC 99«█"
tmx send-keys -t main Home
expect_row 3 "█»00. BASIC 00«   20. BASIC 20    40. BASIC 40    60. BASIC 60    80. BASIC 80 █"
tmx send-keys -t main PPage NPage
expect_row 22 "█»19. BASIC 19«   39. BASIC 39    59. BASIC 59    79. BASIC 79    99. BASIC 99 █"

# Naming.
tmx send-keys -t main n
wait_for " New Name: "
tmx send-keys -t main -l "lead 1"
tmx send-keys -t main Enter
expect_row 22 "█»19. LEAD 1  «   39. BASIC 39    59. BASIC 59    79. BASIC 79    99. BASIC 99 █"
expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"

# Ctrl-Z and Ctrl-Y reach the program as keys (no suspend): the naming is undone, the library
# is as saved again, and redone.
tmx send-keys -t main C-z
expect_row 22 "█»19. BASIC 19«   39. BASIC 39    59. BASIC 59    79. BASIC 79    99. BASIC 99 █"
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
wait_for "Undone: naming of patch 19"
tmx send-keys -t main C-y
expect_row 22 "█»19. LEAD 1  «   39. BASIC 39    59. BASIC 59    79. BASIC 79    99. BASIC 99 █"
expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"
wait_for "Redone: naming of patch 19"
# The next key takes the notice away.
tmx send-keys -t main Up Down
expect_row 24 "  F1∙Send MIDI    F3∙Files        F5∙Bank Mode    F7∙Split Mode   F9∙Master"
expect_row 22 "█»19. LEAD 1  «   39. BASIC 39    59. BASIC 59    79. BASIC 79    99. BASIC 99 █"

# A name typed on past its 8 characters: the rest of the burst is dropped, never run as
# commands (today's "n" of "sound" would open the prompt again). Keys wait for the burst to end.
before="$(tmx capture-pane -p -t main | sed 22d)"
tmx send-keys -t main n
wait_for " New Name: "
tmx send-keys -t main -l "my lead sound"
expect_row 22 "█»19. MY LEAD «   39. BASIC 39    59. BASIC 59    79. BASIC 79    99. BASIC 99 █"
sleep 1
[ "$(tmx capture-pane -p -t main | sed 22d)" = "$before" ] || fail "the rest of the name ran as commands"
expect_row 22 "█»19. MY LEAD «   39. BASIC 39    59. BASIC 59    79. BASIC 79    99. BASIC 99 █"

# Help box over the list, closed by a function key.
tmx send-keys -t main F10
wait_for "X - Matrix-1000 Commands"
tmx send-keys -t main F5
expect_row 3 "█ 00. BASIC 00    20. BASIC 20    40. BASIC 40    60. BASIC 60    80. BASIC 80 █"

# Quit: a lone Esc opens the prompt, n declines, q then y quits.
tmx send-keys -t main Escape
wait_for "Are you sure you want to quit? (Y/N) N"
wait_for "Changes NOT saved!"
tmx send-keys -t main n
expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"
tmx send-keys -t main q
wait_for "Are you sure you want to quit?"
tmx send-keys -t main y
wait_for "EXIT:0"
sleep 0.2
screen="$(tmx capture-pane -p -t main)"
grep -q BEFORE-TALVO <<<"$screen" || fail "the screen before the program was not restored"
grep -q "TALVO v4.0" <<<"$screen" && fail "the program's screen is still shown"
for _ in $(seq 1 50); do [ -s stty.txt ] && break; sleep 0.05; done
grep -Eq '(^| )icanon( |$)' stty.txt || fail "terminal left without icanon: $(cat stty.txt)"
grep -Eq '(^| )echo( |$)' stty.txt || fail "terminal left without echo"
[ "$(tmx display -p -t main '#{alternate_on}')" = 0 ] || fail "alternate screen still on"
[ "$(tmx display -p -t main '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
# Nothing was saved: the library on disk is as written.
"$talvo" new fresh.tav >/dev/null
cmp -s TAINIT.TAV fresh.tav || fail "the library file changed without a save"
tmx kill-session -t main

# SIGTERM while the main screen is up.
rm -f stty.txt pid
start
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
kill -TERM "$(cat pid)"
wait_for "EXIT:"
for _ in $(seq 1 50); do [ -s stty.txt ] && break; sleep 0.05; done
grep -Eq '(^| )icanon( |$)' stty.txt || fail "after SIGTERM: terminal left without icanon"
[ "$(tmx display -p -t main '#{alternate_on}')" = 0 ] || fail "after SIGTERM: alternate screen still on"
[ "$(tmx display -p -t main '#{cursor_flag}')" = 1 ] || fail "after SIGTERM: cursor left hidden"
tmx kill-session -t main

# A file named on the command line that is not there: the program ends with its name and
# status 1, and the terminal is left as it was.
for missing in nosuch.syx nosuch.TAV; do
  tmx new-session -d -s main -x 80 -y 25 \
    "TERM=xterm-256color \"$talvo\" --no-sound $missing; echo EXIT:\$?; sleep 60"
  wait_for "EXIT:1"
  wait_for "talvo: $missing: no such file"
  [ "$(tmx display -p -t main '#{alternate_on}')" = 0 ] || fail "$missing: alternate screen still on"
  tmx kill-session -t main
done
[ -e nosuch.TAV ] && fail "a missing library was created"
echo "tmux main screen: ok"
