#!/usr/bin/env bash
# talvo and `talvo sim` as two processes over a private JACK dummy server: the editor sends
# its bank of 100 patches to the simulated Matrix-1000 through the Send menu, then receives
# everything back; the bytes that came back are the bank that went out, byte for byte, and
# the simulator stored every patch it was sent.
set -euo pipefail
talvo="$(realpath "$1")"
command -v jackd >/dev/null || { echo "jackd is not installed: skipped"; exit 0; }
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 0; }

work="$(mktemp -d)"
export JACK_DEFAULT_SERVER="talvo-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
tserver="talvo-e2e-jack-$$"
tmx() { tmux -L "$tserver" -f /dev/null "$@"; }
jackd_pid="" sim_pid=""
cleanup() {
  tmx kill-server 2>/dev/null || true
  [ -n "$sim_pid" ] && { kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; } || true
  stop_jackd
  wait 2>/dev/null || true
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/jack_lib.sh"

fail() {
  echo "FAIL: $*"
  echo "--- screen:"; tmx capture-pane -p -t main 2>/dev/null || true
  echo "--- sim:"; cat "$work/sim.out" 2>/dev/null || true
  echo "--- jackd:"; tail -5 "$work/jackd.out" 2>/dev/null || true
  exit 1
}
# Waits up to $2 seconds for a command to succeed.
until_true() {
  local seconds="$1"; shift
  for _ in $(seq 1 $((seconds * 20))); do "$@" && return 0; sleep 0.05; done
  return 1
}
screen_has() { tmx capture-pane -p -t main | grep -qF -- "$1"; }
# The bytes of one direction in the MIDI log, as upper-case hex words.
log_bytes() { awk -v dir="$1" '$2 == dir { for (i = 3; i <= NF; i++) print $i }' "$work/midi.log"; }
file_bytes() { od -An -v -tx1 "$1" | tr 'a-f' 'A-F' | tr -s ' ' '\n' | sed '/^$/d'; }
# Counted in the byte stream: a pause on a loaded machine may break a message over log lines.
count_out_patches() {
  [ "$(log_bytes out | tr '\n' ' ' | grep -o 'F0 10 06 01 ' | wc -l)" -ge 100 ]
}

cd "$work"
# Non-realtime, with a generous client time-out: a loaded machine must not drop a cycle.
start_jackd "$talvo" -n "$JACK_DEFAULT_SERVER" -r -t 5000 -d dummy -r 48000 -p 512 || exit 1
"$talvo" new TAINIT.TAV >/dev/null

# The simulator needs the server up; it says so when its ports exist. It keeps the names of
# the patches it stores (--named), so the bank comes back byte for byte.
for _ in $(seq 1 40); do
  "$talvo" sim --named --port jack:talvo-e2e-sim --save sim.syx >sim.out 2>&1 &
  sim_pid=$!
  if until_true 2 grep -q "Ctrl-C ends it" sim.out; then break; fi
  kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
  sleep 0.25
done
[ -n "$sim_pid" ] || fail "talvo sim could not open its JACK ports"

tmx new-session -d -s main -x 80 -y 25 \
  "TERM=xterm-256color '$talvo' --no-sound --midi jack:talvo-e2e-sim --midi-log midi.log; echo EXIT:\$?; sleep 60"
until_true 10 screen_has "00. BASIC 00" || fail "the main screen did not come up"
# The editor holds its pair through one JACK client, and so does the simulator.
jack_lsp -c >lsp.txt 2>&1 || fail "jack_lsp could not list the ports: $(cat lsp.txt)"
why=$(one_jack_client lsp.txt talvo talvo-e2e-sim 2>&1) || fail "$why; the ports: $(cat lsp.txt)"

# F1, P: all 100 patches, each announced, paced for the instrument.
tmx send-keys -t main F1
until_true 5 screen_has "Send:  (P)atches" || fail "no Send menu"
tmx send-keys -t main p
until_true 40 count_out_patches || fail "the 100 patch dumps did not all go out"
sleep 1

# R, F2, A: everything back from the Matrix-1000.
tmx send-keys -t main r
until_true 5 screen_has "Receive from:" || fail "no receive chooser"
tmx send-keys -t main F2
until_true 5 screen_has "Matrix-1000 : (P)atch" || fail "no Matrix-1000 receive menu"
tmx send-keys -t main a
until_true 5 screen_has "Receiving MIDI Data" || fail "the answer did not start"
until_true 60 bash -c "! tmux -L '$tserver' capture-pane -p -t main | grep -qF 'MIDI Data'" ||
  fail "the receive did not end"
screen_has "Incomplete data!" && fail "the receive reported incomplete data"
until_true 5 screen_has "TAINIT *" || fail "the received library is not marked as changed"
tmx send-keys -t main q
until_true 5 screen_has "Are you sure you want to quit?" || fail "no quit prompt"
tmx send-keys -t main y
until_true 10 screen_has "EXIT:0" || fail "talvo did not end cleanly"

kill -INT "$sim_pid"
sim_status=0
wait "$sim_pid" || sim_status=$?
sim_pid=""
[ "$sim_status" = 0 ] || fail "the simulator ended with status $sim_status"
grep -q "dumps stored" sim.out || fail "the simulator did not report"

# One way: the simulator holds the bank's 100 patches, byte for byte.
head -c 27500 TAINIT.TAV >sent.bin
head -c 27500 sim.syx >stored.bin
cmp -s sent.bin stored.bin || fail "the simulator's patches differ from the bank sent"
# And back: what arrived starts with those patches and ends with the instrument's master.
log_bytes in >in.hex
file_bytes sent.bin >sent.hex
[ "$(head -n 27500 in.hex | md5sum)" = "$(md5sum <sent.hex)" ] ||
  fail "the patches received differ from the bank sent"
# (The 80 dummy split messages between them are skipped by the receive, whatever their count.)
tail -c 351 sim.syx >master.bin
[ "$(tail -n 351 in.hex | md5sum)" = "$(file_bytes master.bin | md5sum)" ] ||
  fail "the master received differs from the instrument's"
echo "jack round trip: ok"
