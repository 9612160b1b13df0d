#!/usr/bin/env bash
# `talvo send` to a port with no input beside it (a MIDI monitor: jack_midi_dump has one input
# port and no output) over a private JACK dummy server: the dumps arrive at the monitor byte
# for byte, while `talvo receive` on the same name still needs an input and says so.
set -euo pipefail
talvo="$(realpath "$1")"
command -v jackd >/dev/null || { echo "jackd is not installed: skipped"; exit 0; }
command -v jack_midi_dump >/dev/null || { echo "jack_midi_dump is not installed: skipped"; exit 0; }

work="$(mktemp -d)"
export JACK_DEFAULT_SERVER="talvo-send-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd_pid="" dump_pid=""
cleanup() {
  [ -n "$dump_pid" ] && { kill "$dump_pid" 2>/dev/null; wait "$dump_pid" 2>/dev/null; } || true
  stop_jackd
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/jack_lib.sh"
fail() {
  echo "FAIL: $*"
  echo "--- monitor:"; head -c 2000 "$work/dump.out" 2>/dev/null || true
  exit 1
}

cd "$work"
start_jackd "$talvo" -r -t 5000 -d dummy || exit 1
jack_midi_dump -a >dump.out 2>&1 &
dump_pid=$!
for _ in $(seq 1 100); do
  "$talvo" --list-midi 2>&1 | grep -q "midi-monitor" && break
  sleep 0.1
done
"$talvo" new LIB.TAV >/dev/null
"$talvo" send LIB.TAV --patches --midi jack:midi-monitor 2>send.err ||
  fail "send to an output-only port failed: $(cat send.err)"
grep -q "sent 100 dump(s)" send.err || fail "send did not report its dumps: $(cat send.err)"
if "$talvo" receive --request all --midi jack:midi-monitor -o BACK.TAV 2>receive.err; then
  fail "receive took a port with no input"
fi
grep -q "no input port of that name" receive.err || fail "receive did not say why: $(cat receive.err)"
sleep 1
# The monitor prints each message as "TIME: hex bytes": the first 100 patches of the library,
# byte for byte, in order.
expected="$(head -c 27500 LIB.TAV | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')"
got="$(sed 's/^ *[0-9]*: //' dump.out | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')"
[ "$got" = "$expected" ] || fail "the monitor did not get the patches byte for byte"
echo "send to an output-only port: ok"
