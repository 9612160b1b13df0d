#!/usr/bin/env bash
# The processor time MIDI transfers cost, on the real clock, over a private JACK server at
# 1024 frames a period against `talvo sim`: the editor idle and while it sends 100 patches and
# receives everything, and the command line's send, receive, verify and restore. Each figure
# is the processor time of the talvo process over the wall time of the same stretch, as a
# share of one core, printed beside its limit: for a process that runs on, the time its
# threads have run (/proc/PID/task/*/schedstat, in nanoseconds: the clock ticks of
# /proc/PID/stat, 10 ms each, are too coarse for an idle figure), with the ticks beside it;
# for a command that ends, its rusage. The idle editor is held to what one idle JACK MIDI client costs: jack_midi_dump,
# measured in the same run. An idle editor on an ALSA port is measured when the machine has
# an ALSA sequencer. Usage: bench/midi_cpu_bench.sh [TALVO]   (about two minutes; SIM_TALVO
# names another talvo to run the simulator, to measure an older build against the same far side)
set -euo pipefail
talvo="$(realpath "${1:-build/talvo}")"
sim_talvo="$(realpath "${SIM_TALVO:-$talvo}")"
command -v jackd >/dev/null || { echo "jackd is not installed"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d)"
export JACK_DEFAULT_SERVER="talvo-cpu-$$"
export JACK_NO_AUDIO_RESERVATION=1
tserver="talvo-cpu-$$"
tmx() { tmux -L "$tserver" -f /dev/null "$@"; }
jackd_pid="" sim_pid="" dump_pid=""
cleanup() {
  tmx kill-server 2>/dev/null || true
  for p in $dump_pid $sim_pid; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  stop_jackd
  rm -rf "$work"
}
trap cleanup EXIT
source "$here/../tests/e2e/jack_lib.sh"
cd "$work"
# A program home of its own: the user's index and settings are neither read nor touched.
export TALVO_HOME="$work/home"
mkdir -p "$TALVO_HOME"

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Nanoseconds on a processor, all threads of PID.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
now_ns() { date +%s%N; }
hz=$(getconf CLK_TCK)
failures=0
# report NAME PERCENT LIMIT: one line, and a mark when over the limit.
report() {
  local verdict
  verdict=$(python3 -c "print('ok' if $2 <= $3 + 1e-9 else 'OVER')")
  [ "$verdict" = ok ] || failures=$((failures + 1))
  printf '%-34s cpu=%6.2f %%  limit=%5.2f %%  %s\n' "$1" "$2" "$3" "$verdict"
}
# share PID SECONDS: the process's share of a core over the next SECONDS.
share() { local m0; m0=$(mark "$1"); sleep "$2"; between "$m0" "$(mark "$1")"; }
# Between two marks of a running process: mark PID prints "cpu-ns ticks wall-ns"; between
# prints the share from the nanoseconds, and the ticks' share after it (to stderr).
mark() { echo "$(cpu_ns "$1") $(ticks "$1") $(now_ns)"; }
between() {  # between MARK0 MARK1
  python3 - "$1" "$2" "$hz" <<'PY'
import sys
c0, t0, w0 = map(int, sys.argv[1].split())
c1, t1, w1 = map(int, sys.argv[2].split())
wall = (w1 - w0) / 1e9
sys.stderr.write(f"    (ticks of /proc/PID/stat: {100 * (t1 - t0) / int(sys.argv[3]) / wall:.2f} % over {wall:.1f} s)\n")
print(100 * (c1 - c0) / 1e9 / wall)
PY
}
# cli NAME LIMIT ARGS...: runs a talvo command to its end; its user and system time over its
# wall time.
cli() {
  local name="$1" limit="$2"
  shift 2
  local pct
  pct=$(python3 - "$talvo" "$@" <<'PY'
import os, subprocess, sys, time
start = time.monotonic()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=open("cli.err", "wb"))
_, status, usage = os.wait4(p.pid, 0)
wall = time.monotonic() - start
if status != 0:
    last = open("cli.err").read().strip().splitlines()[-1:]
    sys.stderr.write(f"talvo {sys.argv[2]}: exit status {status >> 8}: {' '.join(last)}\n")
print(100 * (usage.ru_utime + usage.ru_stime) / wall)
PY
)
  report "$name" "$pct" "$limit"
}
until_true() {
  local seconds="$1"; shift
  for _ in $(seq 1 $((seconds * 20))); do "$@" && return 0; sleep 0.05; done
  return 1
}
screen_has() { tmx capture-pane -p -t main | grep -qF -- "$1"; }

start_jackd "$talvo" -n "$JACK_DEFAULT_SERVER" -r -t 5000 -d dummy -r 48000 -p 1024 || exit 1
"$talvo" new TAINIT.TAV >/dev/null
cp TAINIT.TAV "$TALVO_HOME/"  # the library the editor starts with, from its home
for _ in $(seq 1 40); do
  # Times over JACK are whole periods (21 ms): the simulator is told so.
  "$sim_talvo" sim --port jack:talvo-cpu-sim --jitter 22 >sim.out 2>&1 &
  sim_pid=$!
  until_true 2 grep -q "Ctrl-C ends it" sim.out && break
  kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
done
[ -n "$sim_pid" ] || { echo "talvo sim could not open its ports"; exit 1; }
port=jack:talvo-cpu-sim

# One idle JACK MIDI client: the yardstick for an idle editor.
jack_midi_dump >/dev/null 2>&1 &
dump_pid=$!
sleep 1
dump_idle=$(share "$dump_pid" 10)
printf '%-34s cpu=%6.2f %%\n' "jack_midi_dump idle (one client)" "$dump_idle"
kill "$dump_pid"; wait "$dump_pid" 2>/dev/null || true; dump_pid=""

tmx new-session -d -s main -x 80 -y 25 \
  "exec env TERM=xterm-256color '$talvo' --no-sound --midi $port"
until_true 10 screen_has "00. BASIC 00" ||
  { echo "the editor did not come up:"; tmx capture-pane -p -t main; exit 1; }
editor=$(tmx list-panes -t main -F '#{pane_pid}')
sleep 1
report "editor idle on JACK" "$(share "$editor" 10)" "$dump_idle"
printf '%-34s cpu=%6.2f %%  (the far side; no limit)\n' "talvo sim idle on JACK" "$(share "$sim_pid" 10)"

# The editor sends its 100 patches (F1, P) ...
tmx send-keys -t main F1
until_true 5 screen_has "Send:  (P)atches" || { echo "no Send menu"; exit 1; }
m0=$(mark "$editor")
tmx send-keys -t main p
until_true 5 screen_has "Sending" || { echo "the send did not start"; exit 1; }
until_true 60 bash -c "! tmux -L '$tserver' capture-pane -p -t main | grep -qF 'Sending'" ||
  { echo "the send did not end"; exit 1; }
report "editor send of 100 patches" "$(between "$m0" "$(mark "$editor")")" 5
sleep 1
# ... and receives everything back (R, F2, A).
tmx send-keys -t main r
until_true 5 screen_has "Receive from:" || { echo "no receive chooser"; exit 1; }
tmx send-keys -t main F2
until_true 5 screen_has "Matrix-1000 : (P)atch" || { echo "no receive menu"; exit 1; }
m0=$(mark "$editor")
tmx send-keys -t main a
until_true 5 screen_has "Receiving MIDI Data" || { echo "the answer did not start"; exit 1; }
until_true 60 bash -c "! tmux -L '$tserver' capture-pane -p -t main | grep -qF 'MIDI Data'"
report "editor receive of everything" "$(between "$m0" "$(mark "$editor")")" 5
# ... and verifies its library against bank 0 from the Matrix-1000 commands (B, X, V): the
# whole-unit wire over the editor's interface.
sleep 1
tmx send-keys -t main b
sleep 1
tmx send-keys -t main x
until_true 5 screen_has "Verify Against Unit" ||
  { echo "no Matrix-1000 commands:"; tmx capture-pane -p -t main; exit 1; }
tmx send-keys -t main v
until_true 5 screen_has "a backup folder or a library" ||
  { echo "no verify prompt:"; tmx capture-pane -p -t main; exit 1; }
tmx send-keys -t main -l "$TALVO_HOME/TAINIT.TAV"
tmx send-keys -t main Enter
until_true 5 screen_has "Compare it with bank" || { echo "no bank prompt"; exit 1; }
m0=$(mark "$editor")
tmx send-keys -t main Enter
until_true 60 bash -c "tmux -L '$tserver' capture-pane -p -t main | grep -qE 'differ\.|Every patch|Not done'" ||
  { echo "the verify did not end"; exit 1; }
report "editor verify of bank 0 (X, V)" "$(between "$m0" "$(mark "$editor")")" 5
# The bank holds the library the editor sent it above.
screen_has "0 of 100 patches differ" ||
  { echo "the verify did not compare:"; tmx capture-pane -p -t main; exit 1; }
tmx kill-server 2>/dev/null || true

cli "talvo send (100 patches)" 5 send TAINIT.TAV --midi "$port" --interval 10
cli "talvo receive (everything)" 5 receive --midi "$port" --request all -o got.syx
cli "talvo verify (one bank)" 5 verify TAINIT.TAV --midi "$port"
cli "talvo restore (bank 1)" 5 restore TAINIT.TAV --bank 1 --midi "$port"
if [ -e /dev/snd/seq ]; then
  "$sim_talvo" sim --port alsa:talvo-cpu-alsa >alsa-sim.out 2>&1 &
  alsa_sim=$!
  until_true 5 grep -q "Ctrl-C ends it" alsa-sim.out
  tmx new-session -d -s alsa -x 80 -y 25 \
    "exec env TERM=xterm-256color '$talvo' --no-sound --midi alsa:talvo-cpu-alsa"
  sleep 3
  report "editor idle on ALSA" "$(share "$(tmx list-panes -t alsa -F '#{pane_pid}')" 5)" 0.2
  kill "$alsa_sim"; wait "$alsa_sim" 2>/dev/null || true
else
  echo "editor idle on ALSA: not measured (no ALSA sequencer on this machine)"
fi
if [ "$failures" = 0 ]; then echo "all within their limits"; else echo "$failures over the limit"; exit 1; fi
