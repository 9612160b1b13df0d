#!/usr/bin/env bash
# The MIDI port when none is named (neither --midi nor TALVO_MIDI): the one real port pair
# there is, else the simulated Matrix-1000, and the first screen says which on its empty row
# until the next key. Without ports the simulator answers; with `talvo sim` on a private JACK
# server as the only pair, the editor opens it by itself. TALVO_MIDI chooses as --midi does.
set -uo pipefail
talvo="$(realpath "$1")"
session=main
source "$(dirname "$0")/tmux_lib.sh"
unset TALVO_MIDI  # what this script is about: nothing named
export JACK_DEFAULT_SERVER="talvo-auto-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd_pid="" sim_pid=""
cleanup() {
  tmx kill-server 2>/dev/null || true
  [ -n "$sim_pid" ] && { kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; }
  stop_jackd
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/jack_lib.sh"
cd "$work" || exit 1
"$talvo" new TAINIT.TAV >/dev/null

blank_row="█                                                                              █"
last_row="█ 19. BASIC 19    39. BASIC 39    59. BASIC 59    79. BASIC 79    99. BASIC 99 █"
# start ENV...: the editor in a fresh session with these variables, up to its first screen.
start() {
  tmx kill-session -t main 2>/dev/null
  tmx new-session -d -s main -x 80 -y 25 \
    "env $* TALVO_HOME='$work/home' TERM=xterm-256color '$talvo' --no-sound --midi-log midi.log; echo EXIT:\$?; sleep 60"
  wait_for "00. BASIC 00"
  expect_row 22 "$last_row"
}

# Ports other than the systems' own through ports make the machine's answer not ours to know.
if "$talvo" --list-midi | grep '^    ' | grep -qvi 'midi through'; then
  echo "this machine has MIDI ports: the part without ports is skipped"
else
  start
  expect_row 23 "█ No MIDI interface found: a simulated Matrix-1000 answers (talvo --list-midi) █"
  grep -q "MIDI: simulated Matrix-1000" midi.log || fail "the simulator was not chosen"
  # The next key takes the notice away and does its own work: Down moves the selection.
  keys Down
  expect_row 23 "$blank_row"
  expect_row 4 "█»01. BASIC 01«   21. BASIC 21    41. BASIC 41    61. BASIC 61    81. BASIC 81 █"
  # Named in the environment: that is the choice, and nothing is said.
  start TALVO_MIDI=sim-m6
  expect_row 23 "$blank_row"
  grep -q "MIDI: simulated Matrix-6" midi.log || fail "TALVO_MIDI=sim-m6 was not taken"
fi

if ! command -v jackd >/dev/null; then
  echo "jackd is not installed: the part with one port pair is skipped"
  [ -z "${KEEP:-}" ] || echo "kept $work"
  echo "midi auto: ok"
  exit 0
fi
start_jackd "$talvo" -n "$JACK_DEFAULT_SERVER" -r -t 5000 -d dummy -r 48000 -p 512 || exit 1
for _ in $(seq 1 40); do
  "$talvo" sim --port jack:talvo-auto-sim >sim.out 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 40); do grep -q "Ctrl-C ends it" sim.out && break; sleep 0.05; done
  grep -q "Ctrl-C ends it" sim.out && break
  kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=""
  sleep 0.25
done
[ -n "$sim_pid" ] || fail "talvo sim could not open its JACK ports"
# The only pair there is: the simulator's ports on JACK (ALSA has none but its through port).
if "$talvo" --list-midi | grep '^    ' | grep -vi 'midi through' | grep -qv 'talvo-auto-sim'; then
  echo "this machine has other MIDI ports: the part with one port pair is skipped"
else
  start JACK_DEFAULT_SERVER="$JACK_DEFAULT_SERVER"
  expect_row 23 "█          MIDI: talvo-auto-sim:talvo-auto-sim in (talvo --list-midi)          █"
  grep -q 'MIDI: jack: out "talvo-auto-sim[^"]*:talvo-auto-sim in", in "talvo-auto-sim[^"]*:talvo-auto-sim out"' midi.log ||
    fail "the pair was not opened: $(grep MIDI: midi.log)"
  # It is the instrument's port: what the start sends goes out on it, and the editor ends
  # cleanly.
  grep -q '^[0-9.]* *out ' midi.log || fail "nothing was sent on the pair: $(head -5 midi.log)"
  keys q
  wait_for "Are you sure you want to quit?"
  keys y
  wait_for "EXIT:0"
fi
echo "midi auto: ok"
