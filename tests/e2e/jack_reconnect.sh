#!/usr/bin/env bash
# The port pair goes away and comes back under its name (the instrument's program restarted):
# the next transfer opens it again instead of timing out until talvo is restarted, and the
# information screen says how the link stands. Over a private JACK server.
# Usage: jack_reconnect.sh TALVO
set -euo pipefail
talvo="$(realpath "$1")"
command -v jackd >/dev/null || { echo "jackd is not installed: skipped"; exit 0; }
session=main
source "$(dirname "$0")/tmux_lib.sh"
export JACK_DEFAULT_SERVER="talvo-reconnect-$$" JACK_NO_AUDIO_RESERVATION=1
jackd_pid=""
cleanup() {
  tmx kill-server 2>/dev/null || true
  stop_jackd
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/jack_lib.sh"
sim_up() {
  tmx new-session -d -s "sim$1" -x 100 -y 10 \
    "'$talvo' sim --port jack:talvo-sim; echo SIM-EXIT:\$?; sleep 60"
  for _ in $(seq 1 200); do
    tmx capture-pane -p -t "sim$1" | grep -q "Ctrl-C ends it" && return 0
    sleep 0.05
  done
  fail "the simulator did not open its ports"
}
gone() {
  for _ in $(seq 1 400); do
    tmx capture-pane -p -t main | grep -qF -- "$1" || return 0
    sleep 0.05
  done
  fail "'$1' stayed on the screen"
}

cd "$work"
start_jackd "$talvo" -r -t 5000 -d dummy || exit 1
sim_up 1
"$talvo" new TAINIT.TAV >/dev/null
tmx new-session -d -s main -x 80 -y 25 \
  "TERM=xterm-256color '$talvo' --no-sound --midi jack:talvo-sim --midi-log midi.log; echo EXIT:\$?; sleep 60"
wait_for "00. BASIC 00"

# The instrument goes away and comes back under the same name.
tmx send-keys -t sim1 C-c
for _ in $(seq 1 100); do tmx capture-pane -p -t sim1 | grep -q "SIM-EXIT" && break; sleep 0.05; done
sleep 1
sim_up 2

# The next receive reaches it: patch 0 arrives.
keys r
wait_for "Receive from:"
keys F2
wait_for "Matrix-1000 : (P)atch"
keys p
wait_for "Source      00"
keys Enter
gone "MIDI Data"
tmx capture-pane -p -t main | grep -qE "not responding|port has gone" && { cat midi.log; fail "the instrument was not reached"; }
wait_for "00. SIM0: 00"
keys i
wait_for "MIDI (reconnected): jack"
keys Space
grep -q "# MIDI: reconnected" midi.log || fail "the log does not note the reconnection"

# The server itself goes away, and comes back with the instrument: the editor's client went
# with the server, and the next transfer makes a new one.
patches_in() {
  awk '$2 == "in" { for (i = 3; i <= NF; i++) printf "%s ", $i }' midi.log |
    grep -o 'F0 10 06 01 ' | wc -l
}
before=$(patches_in)
tmx send-keys -t sim2 C-c
for _ in $(seq 1 100); do
  tmx capture-pane -p -t sim2 | grep -q "SIM-EXIT" && break
  sleep 0.05
done
stop_jackd
start_jackd "$talvo" -r -t 5000 -d dummy || exit 1
sim_up 3
keys r
wait_for "Receive from:"
keys F2
wait_for "Matrix-1000 : (P)atch"
keys p
wait_for "Source      00"
keys Enter
gone "MIDI Data"
tmx capture-pane -p -t main | grep -qE "not responding|port has gone" &&
  { cat midi.log; fail "the instrument was not reached after the server came back"; }
for _ in $(seq 1 100); do [ "$(patches_in)" -gt "$before" ] && break; sleep 0.05; done
[ "$(patches_in)" -gt "$before" ] || fail "no patch arrived after the server came back"
keys i
wait_for "MIDI (reconnected): jack"
keys Space
keys q
wait_for "Are you sure"
keys y
wait_for "EXIT:0"
echo "jack reconnect: ok"
