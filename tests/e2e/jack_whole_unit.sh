#!/usr/bin/env bash
# The whole-unit commands against `talvo sim` over a private JACK server: a backup of all ten
# banks is the unit byte for byte, also when cut off and resumed; verify after an edit on the
# unit lists exactly that slot; a restore into bank 1 leaves bank 1 as the library and keeps a
# dated backup of what was there; bank 4 is refused; on old firmware the default pacing loses
# nothing and --interval 0 is reported. The gaps a restore leaves between its patch dumps are
# checked as they arrive at the simulator and at an independent monitor (jack_midi_dump), and
# the check is shown to fail on a send without gaps. The simulator answers twenty times as fast
# as a cable (--fast) so that ten banks take seconds; what talvo sends keeps the cable's pace.
# Usage: jack_whole_unit.sh TALVO
set -euo pipefail
talvo="$(realpath "$1")"
command -v jackd >/dev/null || { echo "jackd is not installed: skipped"; exit 0; }
command -v jack_midi_dump >/dev/null || { echo "jack_midi_dump is not installed: skipped"; exit 0; }

work="$(mktemp -d)"
export JACK_DEFAULT_SERVER="talvo-unit-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd_pid="" sim_pid="" monitor_pid=""
cleanup() {
  for p in $monitor_pid $sim_pid; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  stop_jackd
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/jack_lib.sh"
fail() {
  echo "FAIL: $*"
  for f in "$work"/*.err "$work"/sim*.out; do [ -f "$f" ] && { echo "--- $f:"; tail -5 "$f"; }; done
  exit 1
}
until_true() {
  local seconds="$1"; shift
  for _ in $(seq 1 $((seconds * 20))); do "$@" && return 0; sleep 0.05; done
  return 1
}
cd "$work"
# A program home of its own: the user's index and names are neither read nor touched.
export TALVO_HOME="$work/home"
mkdir -p "$TALVO_HOME"
# Times over JACK are whole periods (10.7 ms here): the simulators are told so (--jitter).
start_jackd "$talvo" -n "$JACK_DEFAULT_SERVER" -r -t 5000 -d dummy -r 48000 -p 512 || exit 1
port=jack:talvo-unit-sim

# sim_start NAME ARGS...: a simulator that logs what arrives (NAME.log) and, when it ends,
# writes its banks into NAME/; it keeps the names it stores (--named), so that a bank restored
# can be held to the library byte for byte. sim_stop ends it and checks its status.
sim_start() {
  local name="$1"; shift
  mkdir -p "$name"
  for _ in $(seq 1 20); do
    "$talvo" sim --port "$port" --named --fast --jitter 11 --log "$name.log" --save-banks "$name" "$@" \
      >"$name.out" 2>&1 &
    sim_pid=$!
    until_true 3 grep -q "Ctrl-C ends it" "$name.out" && return 0
    kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
    sleep 0.25
  done
  fail "talvo sim could not open its JACK ports"
}
sim_stop() {
  local status=0
  kill -INT "$sim_pid"
  wait "$sim_pid" || status=$?
  sim_pid=""
  [ "$status" = 0 ] || fail "the simulator ended with status $status"
}
# monitor_start NAME: jack_midi_dump takes in whatever talvo's next command sends: its port
# is joined to the monitor once it exists, long before the command's first patch dump (the
# bank is read first). Each try is a JACK client of its own, so they come seldom: clients
# opened and closed many times a second can stall a server's graph. monitor_stop ends it.
monitor_start() {
  jack_midi_dump -a >"$1.dump" 2>/dev/null &
  monitor_pid=$!
  sleep 0.5
  ( for _ in $(seq 1 40); do
      sleep 0.25
      out=$(jack_lsp 2>/dev/null | grep -m1 ':talvo out$') || continue
      jack_connect "$out" midi-monitor:input 2>/dev/null || continue
      # The ports as they stand once the command has connected its own (NAME.lsp).
      for _ in $(seq 1 20); do
        jack_lsp -c >"$1.lsp" 2>&1
        one_jack_client "$1.lsp" talvo talvo-unit-sim 2>/dev/null && break
        sleep 0.1
      done
      exit 0
    done ) &
}
monitor_stop() { kill "$monitor_pid"; wait "$monitor_pid" 2>/dev/null || true; monitor_pid=""; }
# run NAME ARGS...: a talvo command, its stdout in NAME.txt and stderr in NAME.err; sets status.
run() {
  local name="$1"; shift
  [ -n "${VERBOSE:-}" ] && echo "$(date +%T.%N | cut -c1-12) $name"
  status=0
  "$talvo" "$@" >"$name.txt" 2>"$name.err" || status=$?
}
# patches FILE: the first 27 500 bytes (the 100 patch dumps) of a library or a bank's .syx.
patches() { head -c 27500 "$1" | md5sum | cut -d' ' -f1; }
same_banks() {  # same_banks DIR SIMDIR
  local b
  for b in 0 1 2 3 4 5 6 7 8 9; do
    [ -f "$1/BANK$b.TAV" ] || fail "$1 lacks BANK$b.TAV"
    [ "$(patches "$1/BANK$b.TAV")" = "$(patches "$2/BANK$b.syx")" ] ||
      fail "$1/BANK$b.TAV is not bank $b of the unit"
  done
}
# gaps SOURCE FILE NEED_MS SESSION: the mean gap between the patch dumps a restore sent, as
# they arrived (SOURCE sim: the simulator's log, microseconds; monitor: jack_midi_dump -a,
# frames at 48 kHz), after each dump's own wire time. Fails when it is below NEED_MS less 3 ms
# (the times are whole JACK periods apart). SESSION: which command's dumps in the simulator's
# log (each begins with the device inquiry), counted from 1.
gaps() {
  python3 - "$@" <<'PY'
import sys
source, path, need, session = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
msgs = []
for line in open(path):
    if source == "sim":
        f = line.split()
        if len(f) < 3: continue
        msgs.append((int(f[0]), int(f[1]), [int(x, 16) for x in f[2:]]))
    else:
        if ":" not in line: continue
        t, data = line.split(":", 1)
        b = [int(x, 16) for x in data.split()]
        if b: msgs.append((int(t) * 1e6 / 48000, len(b), b))
sessions, cur = [], None
for m in msgs:
    if m[2][:5] == [0xF0, 0x7E, 0x7F, 0x06, 0x01]:
        cur = []
        sessions.append(cur)
    elif cur is not None or source != "sim":
        if cur is None:
            cur = []
            sessions.append(cur)
        cur.append(m)
dumps = [m for m in sessions[session - 1] if m[2][:4] == [0xF0, 0x10, 0x06, 0x01]]
if len(dumps) < 3:
    sys.exit(f"{source}: only {len(dumps)} patch dumps to judge")
spare = [(b[0] - a[0]) - b[1] * 320 for a, b in zip(dumps, dumps[1:])]
mean = sum(spare) / len(spare) / 1000
print(f"{source}: {len(dumps)} patch dumps, mean gap {mean:.1f} ms (needed {need:g})")
sys.exit(0 if mean >= need - 3 else 1)
PY
}

# --- A backup of ten differing banks, whole and cut off then resumed -------------------------
sim_start unitA
run backup backup --midi "$port" -o full
[ "$status" = 0 ] || fail "the backup failed"
grep -q "a Matrix-1000, firmware 1.20" backup.err || fail "the backup did not name the unit"
"$talvo" backup --midi "$port" -o cut >cut.txt 2>cut.err &
backup_pid=$!
until_true 30 test -f cut/BANK3.TAV || fail "the backup to be cut did not reach bank 3"
kill -INT "$backup_pid"
cut_status=0
wait "$backup_pid" || cut_status=$?
[ "$cut_status" != 0 ] || fail "a backup stopped part way reported success"
[ -f cut/BANK9.TAV ] && fail "the cut backup has every bank"
grep -q "missing:" cut.err || fail "the cut backup did not say what is missing"
run resume backup --midi "$port" -o cut --resume
[ "$status" = 0 ] || fail "the resumed backup failed"
sim_stop
same_banks full unitA
same_banks cut unitA
for b in 1 2 3 4 5 6 7 8 9; do
  [ "$(patches full/BANK0.TAV)" != "$(patches "full/BANK$b.TAV")" ] || fail "banks 0 and $b agree"
done

# --- An edit on the unit, verify, and a restore into bank 1 ----------------------------------
# edited LIBRARY OUT SLOT...: the library's patch dumps at SLOTs, each with its first parameter
# changed (and its checksum made good), as one .syx; EDITED.TAV beside it holds them in place.
edited() {
  python3 - "$@" <<'PY'
import sys
lib, out, slots = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
image = bytearray(open(lib, "rb").read())
syx = bytearray()
for slot in slots:
    at = slot * 275
    d = image[at:at + 275]
    d[21] = (d[21] + 5) & 0x0F  # the low nibble of the first parameter
    total = sum(d[i] + 16 * d[i + 1] for i in range(5, 273, 2))
    d[273] = total % 256 & 0x7F
    image[at:at + 275] = d
    syx += d
open(out, "wb").write(syx)
open(out.rsplit(".", 1)[0] + ".TAV", "wb").write(image)
PY
}
sim_start unitB
edited full/BANK0.TAV edit.syx 42
run edit send edit.syx --midi "$port"
[ "$status" = 0 ] || fail "the edit could not be sent"
run verify verify full --midi "$port"
[ "$status" = 1 ] || fail "verify did not find the edit (status $status)"
[ "$(grep -c 'differs' verify.txt)" = 1 ] && grep -q "^bank 0 patch 42 " verify.txt ||
  fail "verify did not list exactly bank 0 patch 42: $(cat verify.txt)"
mkdir lib
cp full/BANK0.TAV lib/RESTORE.TAV
monitor_start restore1
run restore1 restore lib/RESTORE.TAV --bank 1 --midi "$port"
monitor_stop
[ "$status" = 0 ] || fail "the restore into bank 1 failed"
# The command held its pair through one JACK client.
why=$(one_jack_client restore1.lsp talvo talvo-unit-sim 2>&1) ||
  fail "$why; the ports: $(cat restore1.lsp)"
run rom restore lib/RESTORE.TAV --bank 4 --midi "$port"
[ "$status" != 0 ] && grep -q "ROM" rom.err || fail "a restore into bank 4 was not refused"
sim_stop
grep -q " 101 dumps stored" unitB.out || fail "the simulator did not store the edit and the restore: $(tail -1 unitB.out)"
[ "$(patches unitB/BANK1.syx)" = "$(patches lib/RESTORE.TAV)" ] ||
  fail "bank 1 is not the library after the restore"
dated=$(ls lib/BEFORE-BANK1-*.TAV 2>/dev/null | head -1)
[ -n "$dated" ] || fail "no dated backup of bank 1"
[ "$(patches "$dated")" = "$(patches full/BANK1.TAV)" ] || fail "the dated backup is not what bank 1 held"
# The restore was session 2 at the simulator (the edit asks nothing; verify, restore); the
# refused restore asks nothing either.
gaps sim unitB.log 10 2 || fail "the restore's gaps at the simulator are short"
gaps monitor restore1.dump 10 1 || fail "the restore's gaps at the monitor are short"

# --- Old firmware: the default pacing loses nothing, --interval 0 is reported ----------------
sim_start unitC --firmware 1.11
edited full/BANK1.TAV paced.syx 10 11 12 13 14 15
monitor_start paced
run paced restore paced.TAV --bank 1 --midi "$port" --changed
monitor_stop
[ "$status" = 0 ] || fail "a restore at the default pacing was not equal: $(cat paced.txt)"
grep -q "firmware 1.11; 30 ms" paced.err || fail "the old firmware was not paced for"
edited full/BANK1.TAV rushed.syx 20 21 22 23 24 25
monitor_start rushed
run rushed restore rushed.TAV --bank 1 --midi "$port" --changed --interval 0
monitor_stop
[ "$status" = 1 ] && grep -q "not equal after the restore" rushed.txt ||
  fail "a restore too fast for the old firmware was not reported (status $status)"
sim_stop
grep -q " 0 lost" unitC.out && fail "the simulator lost nothing of the rushed restore"
gaps sim unitC.log 30 1 || fail "the paced restore's gaps at the simulator are short"
gaps monitor paced.dump 30 1 || fail "the paced restore's gaps at the monitor are short"
# A send without gaps fails the same check, at both ends.
gaps sim unitC.log 30 2 && fail "the gap check passed a send without gaps"
gaps monitor rushed.dump 30 1 && fail "the monitor's gap check passed a send without gaps"
echo "jack whole unit: ok"
