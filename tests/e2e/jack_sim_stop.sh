#!/usr/bin/env bash
# `talvo sim` ended by a signal on a private JACK dummy server, many times over: each time it
# prints its report and exits 0. Closing its two JACK clients one after the other once
# crashed it now and then (libjack walking a client's port list for a latency callback while
# the port was taken off it), so one round proves little and the rounds are many; between
# start and stop other clients come and go, as the editor's own probes do.
set -euo pipefail
talvo="$(realpath "$1")"
rounds="${2:-60}"
command -v jackd >/dev/null || { echo "jackd is not installed: skipped"; exit 0; }

work="$(mktemp -d)"
export JACK_DEFAULT_SERVER="talvo-e2e-stop-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd_pid="" sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && { kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; } || true
  stop_jackd
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/jack_lib.sh"

fail() {
  echo "FAIL: $*"
  echo "--- sim:"; cat "$work/sim.out" 2>/dev/null || true
  echo "--- jackd:"; tail -5 "$work/jackd.out" 2>/dev/null || true
  exit 1
}

# RtMidi's call to close a JACK port is bound to the program's own stand-in, which closes
# safely; a link that stopped exporting it would bring the crash back. The stand-in lives in
# the MIDI back end beside the program, and the dynamic linker must bind RtMidi's call to it.
back_end="$(dirname "$talvo")/libtalvo_midi.so"
if command -v nm >/dev/null; then
  nm -D --defined-only "$back_end" | grep -qw jack_port_unregister ||
    fail "the MIDI back end does not export its jack_port_unregister: RtMidi would close ports unsafely"
fi
bindings="$(LD_BIND_NOW=1 LD_DEBUG=bindings "$talvo" --list-midi 2>&1 >/dev/null)"
grep -q "librtmidi.*to .*libtalvo_midi\.so.*jack_port_unregister" <<<"$bindings" ||
  fail "RtMidi's jack_port_unregister is not bound to the stand-in: it would close ports unsafely"

cd "$work"
start_jackd "$talvo" -n "$JACK_DEFAULT_SERVER" -r -t 5000 -d dummy -r 48000 -p 512 || exit 1

signals=(INT TERM HUP)
for round in $(seq 1 "$rounds"); do
  "$talvo" sim --port jack:talvo-e2e-stop >sim.out 2>&1 &
  sim_pid=$!
  ready=""
  for _ in $(seq 1 200); do
    grep -q "Ctrl-C ends it" sim.out && { ready=1; break; }
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$ready" ] || fail "round $round: talvo sim did not open its ports"
  # Another client's ports appear and go: the graph changes under the simulator's clients.
  "$talvo" --list-midi >list.txt 2>&1 || true
  grep -q "talvo-e2e-stop in" list.txt || fail "round $round: the simulator's ports are not listed"
  # Its output wired to its input: closing the one client then changes the other's latency.
  # (Its two clients share a name; the server numbers the second, so the ports are looked up.)
  if command -v jack_connect >/dev/null && command -v jack_lsp >/dev/null; then
    out_port="$(jack_lsp | grep -x '.*:talvo-e2e-stop out' || true)"
    in_port="$(jack_lsp | grep -x '.*:talvo-e2e-stop in' || true)"
    [ -n "$out_port" ] && [ -n "$in_port" ] || fail "round $round: no ports in $(jack_lsp)"
    jack_connect "$out_port" "$in_port" ||
      fail "round $round: the simulator's ports could not be connected"
  fi
  signal="${signals[$(( round % 3 ))]}"
  kill -"$signal" "$sim_pid"
  status=0
  wait "$sim_pid" || status=$?
  sim_pid=""
  [ "$status" = 0 ] || fail "round $round: talvo sim ended by SIG$signal with status $status"
  grep -q "requests answered" sim.out || fail "round $round: talvo sim did not report"
done
echo "talvo sim stopped cleanly $rounds times"
