#!/usr/bin/env bash
# The README followed as a new user would, on a machine with no MIDI system: `talvo` put on
# the PATH with its install step, a JACK server without a sound card, `talvo sim` in one
# terminal and `talvo --midi talvo-sim` in a second ("Without an instrument"), then the steps
# of "Connecting a Matrix": the port list, receiving everything with its moving count, the
# connection on the information screen, sending all patches, quitting.
# Usage: readme_walkthrough.sh BUILD_DIR
set -euo pipefail
build="$(realpath "$1")"
command -v jackd >/dev/null || { echo "jackd is not installed: skipped"; exit 0; }
session=main
source "$(dirname "$0")/tmux_lib.sh"

# A home and a JACK server of its own, so that nothing of the machine's is touched.
export HOME="$work" JACK_DEFAULT_SERVER="talvo-readme-$$" JACK_NO_AUDIO_RESERVATION=1
jackd_pid=""
cleanup() {
  tmx kill-server 2>/dev/null || true
  stop_jackd
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/jack_lib.sh"
sim_screen() { tmx capture-pane -p -t sim; }
wait_sim() {
  for _ in $(seq 1 200); do sim_screen | grep -qF -- "$1" && return 0; sleep 0.05; done
  echo "--- sim:"; sim_screen; fail "the simulator never showed '$1'"
}
gone() {
  for _ in $(seq 1 1200); do
    tmx capture-pane -p -t main | grep -qF -- "$1" || return 0
    sleep 0.05
  done
  fail "'$1' stayed on the screen"
}

# Set-up: the install step puts talvo on the PATH.
cmake --install "$build" --prefix ~/.local >/dev/null
export PATH="$HOME/.local/bin:$PATH"
[ "$(command -v talvo)" = "$HOME/.local/bin/talvo" ] || fail "talvo is not on the PATH"

# No MIDI system yet: the port list says so, with what to do. Its output, as every file of
# the walk, is kept in the work directory, never where the script was started.
cd "$work"
talvo --list-midi >list0.txt 2>&1 || true
grep -q "JACK server not running: start one" list0.txt || fail "list: $(cat list0.txt)"

# "On a machine with no MIDI system at all ... start it first:"
start_jackd talvo -d dummy || fail "jackd did not come up"

# Terminal one: the simulator on ports of its own.
tmx new-session -d -s sim -x 100 -y 10 \
  "talvo sim --model m1000 --port talvo-sim; echo SIM-EXIT:\$?; sleep 60"
wait_sim "Ctrl-C ends it"

# "List the ports: talvo --list-midi": the simulator's pair is there, both ways.
talvo --list-midi >list1.txt 2>&1
grep -q "talvo sends to (outputs):" list1.txt || fail "list: $(cat list1.txt)"
[ "$(grep -c "talvo-sim" list1.txt)" -ge 2 ] || fail "list: $(cat list1.txt)"

# Terminal two: the editor on the pair, in a library directory of its own.
mkdir -p ~/talvo
cd ~/talvo
talvo new TAINIT.TAV >/dev/null
tmx new-session -d -s main -x 80 -y 25 \
  "TERM=xterm-256color talvo --midi talvo-sim; echo EXIT:\$?; sleep 60"
wait_for "00. BASIC 00"

# "R (or F2) receives ... everything": its count moves, the names arrive, the master ends it.
keys r
wait_for "Receive from:"
keys F2
wait_for "Matrix-1000 : (P)atch"
keys a
wait_for "Receiving MIDI Data"
wait_for " of 101  SIM0:"
gone "MIDI Data"
tmx capture-pane -p -t main | grep -qF "Incomplete data!" && fail "the receive was incomplete"
wait_for "00. SIM0: 00"
wait_for "TAINIT *"

# "I shows the connection in use".
keys i
wait_for "MIDI (connected): jack: out \"talvo-sim"
wait_for "MIDI log: none"
keys Space
gone "MIDI (connected)"

# "F1 sends all patches": its count moves too, and the instrument stores every one.
keys F1
wait_for "Send:  (P)atches"
keys p
wait_for "Sending"
wait_for " of 100  SIM0:"
gone "Sending"

# Quit (the received library is not saved: the prompt says so).
keys q
wait_for "Changes NOT saved!"
keys y
wait_for "EXIT:0"
tmx send-keys -t sim C-c
wait_sim "SIM-EXIT:0"
sim_screen | grep -q "1 requests answered, 100 dumps stored, 0 refused, 0 lost" ||
  { echo "--- sim:"; sim_screen; fail "the simulator did not store the 100 patches"; }
echo "README walkthrough: ok"
