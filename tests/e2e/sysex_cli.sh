#!/usr/bin/env bash
# The SysEx commands as a shell script uses them: talvo info, convert, send and receive, run
# as the real binary, checked by exit status, stdout, stderr and the bytes of the files.
# send and receive go to the built-in simulator (--midi sim, sim-m6), and when jackd is
# installed also to `talvo sim` over a private JACK server, byte for byte.
set -uo pipefail
talvo="$(realpath "$1")"
fixtures="$2"

work="$(mktemp -d)"
jackd_pid="" sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && { kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; }
  stop_jackd
  wait 2>/dev/null
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/jack_lib.sh"
cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# expect STATUS COMMAND...: runs it with stdout in out.txt and stderr in err.txt.
expect() {
  local want="$1"; shift
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" = "$want" ] || { fail "exit $got, not $want: $*"; sed 's/^/  err: /' err.txt; }
}
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2'"; }
size_is() { [ "$(stat -c %s "$1")" = "$2" ] || fail "$1 has $(stat -c %s "$1") bytes, not $2"; }
same() { cmp -s "$1" "$2" || { fail "$1 and $2 differ"; cmp "$1" "$2" 2>&1 | sed 's/^/  /'; }; }

"$talvo" new LIB.TAV >/dev/null || fail "talvo new"

# --- new ---------------------------------------------------------------------------------------
# A name without an extension gets .TAV; a .syx or .mid name is refused, pointing to convert.
expect 0 "$talvo" new FRESH
same FRESH.TAV LIB.TAV
[ -e FRESH ] && fail "talvo new wrote a file without its extension"
for name in fresh.syx FRESH.MID; do
  expect 2 "$talvo" new "$name"
  has err.txt "talvo convert"
  [ -e "$name" ] && fail "talvo new wrote $name"
done

# --- info ------------------------------------------------------------------------------------
expect 0 "$talvo" info LIB.TAV
has out.txt "LIB.TAV: library file, 30404 bytes"
has out.txt "LIB.TAV: 100 patches, 50 splits, a Matrix-6 master; 0 damaged, 0 ignored"
if [ -d "$fixtures" ]; then
  expect 0 "$talvo" info "$fixtures/m1000-request-all.syx"
  has out.txt "100 patches, 0 splits, a Matrix-1000 master; 0 damaged, 80 ignored"
  has out.txt "BNK9: 00"
  has out.txt "dummy split"
  expect 1 "$talvo" info "$fixtures/m1000-bank0.syx" "$fixtures/m1000-patch-truncated.syx"
  has out.txt "m1000-bank0.syx: 100 patches, 0 splits, no master; 0 damaged"
  has out.txt "DAMAGED at 274: truncated: 274 of 275 bytes"
  has err.txt "m1000-patch-truncated.syx: 1 damaged"
fi
# A wrong checksum in the middle of a bank: reported with its position, the rest stands.
"$talvo" convert LIB.TAV bank.syx >/dev/null 2>&1
cp bank.syx bad.syx
printf '\x55' | dd of=bad.syx bs=1 seek=$((275 * 3 + 273)) conv=notrunc status=none
expect 1 "$talvo" info bad.syx
has out.txt "DAMAGED at $((275 * 3 + 273)): wrong checksum"
has out.txt "99 patches, 50 splits, a Matrix-6 master; 1 damaged, 0 ignored"
expect 1 "$talvo" info missing.syx
has err.txt "cannot read missing.syx"
mkdir adir.syx
expect 1 "$talvo" info adir.syx
has err.txt "adir.syx is a directory"
head -c 100 LIB.TAV >short.TAV
expect 1 "$talvo" info short.TAV
has err.txt "not a library file"
has err.txt "100 bytes, 30404 expected"
# A whole-sized file whose slot 0 holds no dump fails the editor's own test, and says why.
{ head -c 275 /dev/zero; tail -c +276 LIB.TAV; } >noslot0.TAV
size_is noslot0.TAV 30404
expect 1 "$talvo" info noslot0.TAV
has err.txt "noslot0.TAV: not a library file: slot 0 holds no patch dump"
grep -q "30404 expected" err.txt && fail "info blames the size of a whole-sized file"
expect 0 "$talvo" info - <bank.syx
has out.txt "-: SysEx file, 30129 bytes"

# --- convert ---------------------------------------------------------------------------------
expect 0 "$talvo" convert LIB.TAV all.syx
size_is all.syx 30129
expect 0 "$talvo" convert all.syx back.TAV
same LIB.TAV back.TAV
expect 0 "$talvo" convert LIB.TAV all.mid
expect 0 "$talvo" convert all.mid mid.TAV
same LIB.TAV mid.TAV
expect 0 "$talvo" convert all.mid again.syx
same all.syx again.syx
expect 0 "$talvo" convert LIB.TAV patches.syx --patches
size_is patches.syx 27500
expect 0 "$talvo" convert LIB.TAV master.syx --master
size_is master.syx 479
expect 0 "$talvo" convert master.syx master.TVM
same master.TVM <(tail -c 479 LIB.TAV)
expect 0 "$talvo" convert LIB.TAV one.syx --patch 42
same one.syx <(head -c $((275 * 43)) LIB.TAV | tail -c 275)
expect 1 "$talvo" convert LIB.TAV one.syx --patch 7
has err.txt "already exists"
same one.syx <(head -c $((275 * 43)) LIB.TAV | tail -c 275)
expect 0 "$talvo" convert LIB.TAV one.syx --patch 7 --force
expect 0 "$talvo" convert - piped.TAV <all.syx
same LIB.TAV piped.TAV
"$talvo" convert LIB.TAV - --patches 2>/dev/null | cmp -s - patches.syx || fail "convert to stdout"
expect 1 "$talvo" convert bad.syx fromBad.syx
has err.txt "1 damaged message(s) left out"
size_is fromBad.syx $((30129 - 275))
expect 1 "$talvo" convert master.syx nopatches.TAV
has err.txt "must begin with patch 0"
[ -e nopatches.TAV ] && fail "a library was written without patches"
# A master file holds the master: --master only says so.
expect 0 "$talvo" convert LIB.TAV M.TVM --master
same M.TVM <(tail -c 479 LIB.TAV)
expect 2 "$talvo" convert LIB.TAV x.TAV --master
expect 2 "$talvo" convert LIB.TAV x.TVM --patches
# A file holding patch 5 alone: no library is written that the editor could not load.
head -c $((275 * 6)) LIB.TAV | tail -c 275 >only5.syx
expect 1 "$talvo" convert only5.syx only5.TAV
has err.txt "no library written: slot 0 holds no patch dump"
[ -e only5.TAV ] && fail "convert wrote a library whose slot 0 holds no dump"
expect 2 "$talvo" convert LIB.TAV x.TAV --patches
expect 2 "$talvo" convert LIB.TAV x.doc

# --- libraries as text, and diff ------------------------------------------------------------
# A library to text and back is the same library; diff exits as diff(1) does.
expect 0 "$talvo" convert LIB.TAV lib.txt
has lib.txt 'Name = "'
has lib.txt "VCF/VCA Frequency = "
expect 0 "$talvo" convert lib.txt LIB-AGAIN.TAV
same LIB-AGAIN.TAV LIB.TAV
expect 0 "$talvo" diff LIB.TAV lib.txt
has out.txt "0 of 100 patches differ"
sed 's/^DCO 1 Frequency = .*/DCO 1 Frequency = 50/' lib.txt >edited.txt
expect 0 "$talvo" convert edited.txt EDITED.TAV
expect 1 "$talvo" diff LIB.TAV:4 EDITED.TAV:4
has out.txt "1 of 126 differ"
expect 2 "$talvo" diff LIB.TAV:4 NOWHERE.TAV:4
sed 's/^Resonance = .*/Resonance = 64/' lib.txt >faulty.txt
expect 1 "$talvo" convert faulty.txt FAULTY.TAV
has err.txt "Resonance: 64 is outside 0..63"
[ -e FAULTY.TAV ] && fail "a faulty text was converted"
if [ -d "$fixtures" ]; then
  expect 0 "$talvo" convert "$fixtures/m1000-bank0.syx" BANK0.TAV
  expect 0 "$talvo" convert BANK0.TAV bank0.txt
  expect 0 "$talvo" convert bank0.txt BANK0-AGAIN.TAV
  same BANK0-AGAIN.TAV BANK0.TAV
fi

# --- outputs go through the one safe write ----------------------------------------------------
# Nothing is left beside a written file, hidden or not.
mkdir written
for out in all.syx all.mid one.TAV one.TVM; do
  expect 0 "$talvo" convert LIB.TAV "written/$out"
done
expect 0 "$talvo" new written/new.TAV
expect 0 "$talvo" receive --midi sim --request patch 1 -o written/p1.syx
expect 0 "$talvo" graph LIB.TAV --patch 1 -o written/g.png
[ "$(ls -A written | sort | tr '\n' ' ')" = "all.mid all.syx g.png new.TAV one.TAV one.TVM p1.syx " ] ||
  fail "something beside the outputs: $(ls -A written | tr '\n' ' ')"
# A write that fails (here over the file-size limit of a 1 KiB file) leaves the old file as it
# was and nothing beside it, and the message says why.
mkdir limited
while IFS='|' read -r out command; do
  printf 'old' >"limited/$out"
  # shellcheck disable=SC2086
  (ulimit -f 1; exec "$talvo" $command "limited/$out") >out.txt 2>err.txt
  status=$?
  [ "$status" = 1 ] || fail "exit $status, not 1: $command over the size limit"
  has err.txt "cannot write"
  has err.txt "File size limit reached."
  [ "$(cat "limited/$out")" = old ] || fail "$command replaced limited/$out though it failed"
  [ "$(ls -A limited)" = "$out" ] || fail "$command left $(ls -A limited | tr '\n' ' ')"
  rm -f "limited/$out"
done <<'TABLE'
conv.syx|convert LIB.TAV --force
conv.TAV|convert all.syx --force
new.TAV|new --force
recv.TAV|receive --midi sim --request all --force -o
graph.png|graph LIB.TAV --patch 1 -o
TABLE
expect 1 "$talvo" convert LIB.TAV nodir/x.syx
has err.txt "cannot write nodir/x.syx: No such file or directory."

# --- outputs that fail, inputs without end, causes in words -------------------------------------
expect 1 sh -c "'$talvo' convert LIB.TAV - >/dev/full"
has err.txt "cannot write the standard output: No space left on the disk."
expect 1 sh -c "'$talvo' info LIB.TAV >/dev/full"
has err.txt "No space left on the disk."
# A report of many lines fails while its lines go out, before the summary: the same cause.
python3 -c "import sys; sys.stdout.buffer.write(open('all.syx','rb').read() * 40)" >many.syx
expect 1 sh -c "'$talvo' info many.syx >/dev/full"
has err.txt "cannot write the standard output: No space left on the disk."
expect 1 sh -c "'$talvo' receive --midi sim --request all -o - >/dev/full"
has err.txt "No space left on the disk."
python3 -c "import sys; sys.stdout.buffer.write(open('LIB.TAV','rb').read() * 10)" >ten.TAV.syx
expect 1 sh -c "ulimit -f 20; '$talvo' convert ten.TAV.syx - >limited.syx"
has err.txt "File size limit reached."
# An input without end stops with a reason, in bounded memory (the limit would be hit long
# before an unbounded read stopped).
expect 1 sh -c "ulimit -v 400000; '$talvo' info /dev/zero"
has err.txt "no MIDI message in its first 16 MiB"
ln -s loop2 loop1; ln -s loop1 loop2
expect 1 "$talvo" info loop1
has err.txt "cannot read loop1: Too many levels of symbolic links."
expect 1 "$talvo" info nothing-here.syx
has err.txt "cannot read nothing-here.syx: No such file or directory."

# --- whole unit: backup, verify, restore on the built-in simulator ----------------------------
expect 0 "$talvo" backup --midi sim -o unit
has err.txt "a Matrix-1000, firmware 1.20; 10 ms after each message"
for b in 0 1 2 3 4 5 6 7 8 9; do size_is "unit/BANK$b.TAV" 30404; done
size_is unit/MASTER.TVM 479
expect 0 "$talvo" info unit/BANK9.TAV
has out.txt "100 patches, 0 splits, a Matrix-1000 master"
expect 0 "$talvo" verify unit --midi sim
has err.txt "0 of 1000 patches differ"
# The simulator starts alike each time: bank 3's patches differ from bank 0's only by name.
expect 0 "$talvo" restore unit/BANK3.TAV --bank 1 --midi sim-1.11
has err.txt "firmware 1.11; 30 ms after each message"
ls unit/BEFORE-BANK1-*.TAV >/dev/null 2>&1 || fail "restore wrote no dated backup"
expect 2 "$talvo" restore unit/BANK3.TAV --bank 4 --midi sim
has err.txt "bank 4 is ROM"
expect 0 "$talvo" backup --midi sim-m6 -o unit6
has err.txt "a Matrix-6 is assumed"
[ -e unit6/BANK1.TAV ] && fail "a Matrix-6 backup wrote a second bank"

# --- send and receive on the built-in simulator ----------------------------------------------
expect 0 "$talvo" send patches.syx --midi sim
has err.txt "simulated Matrix-1000 stored 100 dump(s), refused 0, lost 0"
has err.txt "sent 100 dump(s)"
# Without the pause the instrument is still filing a dump when the next begins.
expect 1 "$talvo" send patches.syx --midi sim --interval 0
grep -q "lost [1-9]" err.txt || fail "dumps sent without a pause were not lost"
expect 0 "$talvo" send LIB.TAV --midi sim-m6
has err.txt "simulated Matrix-6 stored 150 dump(s), refused 0, lost 0"
expect 0 "$talvo" send master.TVM --midi sim-m6
has err.txt "simulated Matrix-6 stored 1 dump(s)"
expect 1 "$talvo" send bad.syx --midi sim-m6
has err.txt "1 damaged message(s) not sent"
has err.txt "stored 149 dump(s)"
# A library, its .syx and its .mid send the same: the patches and splits unless the parts are
# chosen; a master goes only when asked for, or when it is all the file holds.
while IFS='|' read -r file parts said; do
  for f in $file; do
    # shellcheck disable=SC2086
    expect 0 "$talvo" send "$f" --midi sim-m6 $parts
    has err.txt "$said"
  done
done <<'TABLE'
LIB.TAV all.syx all.mid||sent 150 dump(s): 100 patch(es), 50 split(s), no master
LIB.TAV all.syx all.mid|--master|sent 1 dump(s): 0 patch(es), 0 split(s), the master
LIB.TAV all.syx all.mid|--splits|sent 50 dump(s): 0 patch(es), 50 split(s), no master
LIB.TAV all.syx all.mid|--patches --master|sent 101 dump(s): 100 patch(es), 0 split(s), the master
master.TVM master.syx||sent 1 dump(s): 0 patch(es), 0 split(s), the master
TABLE
expect 1 "$talvo" send master.TVM --midi sim-m6 --patches
has err.txt "holds no dumps of the parts asked for"
"$talvo" send --help >out.txt
has out.txt "the patches and the splits of the file are sent"
# TALVO_MIDI names the port when --midi does not.
TALVO_MIDI=sim-m6 expect 0 "$talvo" send patches.syx
has err.txt "simulated Matrix-6 stored 100 dump(s)"
# A port that is not there is told in our words, with where to look, and no library's
# internals ("MidiInAlsa::initialize: ...").
for command in "send patches.syx" "receive --request all -o nothing.syx"; do
  # shellcheck disable=SC2086
  expect 1 "$talvo" $command --midi no-such-port-anywhere
  has err.txt 'no MIDI port pair matches "no-such-port-anywhere"'
  has err.txt "talvo --list-midi"
  grep -q '::' err.txt && fail "$command: the port library's own text: $(cat err.txt)"
done

expect 0 "$talvo" receive --midi sim --request all -o m1000.syx
has err.txt "a Matrix-1000 answered the inquiry"
size_is m1000.syx 31291
expect 0 "$talvo" info m1000.syx
has out.txt "100 patches, 0 splits, a Matrix-1000 master; 0 damaged, 80 ignored"
expect 0 "$talvo" receive --midi sim --request all -o m1000.TAV
expect 0 "$talvo" convert m1000.syx m1000b.TAV
same m1000.TAV m1000b.TAV
expect 0 "$talvo" receive --midi sim-m6 --request all -o m6.syx
has err.txt "no answer to the inquiry: a Matrix-6"
size_is m6.syx 30129
expect 0 "$talvo" receive --midi sim-m6 --model m6 --request patch 12 -o p12.mid
expect 0 "$talvo" info p12.mid
has out.txt "patch                 12"
expect 0 "$talvo" receive --midi sim-m6 --request split 49 -o s49.syx
size_is s49.syx 43
expect 0 "$talvo" receive --midi sim --model m1000 --request master -o m.TVM
size_is m.TVM 479
expect 1 "$talvo" receive --midi sim --request split 3 -o s3.syx
has err.txt "a Matrix-1000 has no splits"
# The request as one argument, as a shell user quotes it.
expect 0 "$talvo" receive --midi sim --request "patch 5" -o p5.syx
expect 0 "$talvo" info p5.syx
has out.txt "stored in 5"
# Asked as a Matrix-6, answered by a Matrix-1000: said, and judged as what answered.
expect 0 "$talvo" receive --midi sim --model m6 --request all -o asM6.syx
has err.txt "the instrument answered as a Matrix-1000, not as the Matrix-6 --model names"
size_is asM6.syx 31291
expect 0 "$talvo" receive --midi sim --model m6 --request master -o asM6.TVM
has err.txt "answered as a Matrix-1000"
expect 0 "$talvo" receive --midi sim-m6 --model m6 --request master -o m6master.syx
grep -q "answered as" err.txt && fail "a Matrix-6 that answered as one was remarked on"
expect 2 "$talvo" receive --midi sim --request patch 100 -o p.syx
expect 2 "$talvo" receive --midi sim --request patch 5 -o p5.TAV
[ -e p5.TAV ] && fail "a library was written from one patch"
expect 1 "$talvo" receive --midi sim --request all -o m1000.syx
has err.txt "already exists"
"$talvo" receive --midi sim --request patch 3 -o - 2>/dev/null | "$talvo" info - >out.txt 2>&1 ||
  fail "receive to stdout"
has out.txt "1 patch, 0 splits, no master"

# --- send and receive against `talvo sim` over a private JACK server --------------------------
if command -v jackd >/dev/null; then
  export JACK_DEFAULT_SERVER="talvo-syx-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  start_jackd "$talvo" -n "$JACK_DEFAULT_SERVER" -r -t 5000 -d dummy -r 48000 -p 512 || exit 1
  # The simulator keeps the names of the patches it stores (--named), so that they come back
  # byte for byte.
  for _ in $(seq 1 40); do
    "$talvo" sim --named --port jack:talvo-syx-sim --save simmem.syx >sim.out 2>&1 &
    sim_pid=$!
    for _ in $(seq 1 40); do grep -q "Ctrl-C ends it" sim.out && break; sleep 0.05; done
    grep -q "Ctrl-C ends it" sim.out && break
    kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=""
    sleep 0.25
  done
  if [ -z "$sim_pid" ]; then
    fail "talvo sim could not open its JACK ports"
  else
    expect 0 "$talvo" send patches.syx --midi jack:talvo-syx-sim
    expect 0 "$talvo" receive --midi jack:talvo-syx-sim --request all --timeout 3 -o jack.syx
    has err.txt "a Matrix-1000 answered the inquiry"
    # The patches came back byte for byte, with the instrument's dummies and master after.
    head -c 27500 jack.syx >jack-patches.syx
    same jack-patches.syx patches.syx
    size_is jack.syx 31291
    kill -INT "$sim_pid"; wait "$sim_pid"; sim_pid=""
    head -c 27500 simmem.syx >sim-patches.syx
    same sim-patches.syx patches.syx
    # What the instrument counted, and the server's complaints, tell a lost message from a
    # wrong one.
    [ "$failures" = 0 ] || { sed 's/^/  sim: /' sim.out; tail -5 jackd.out | sed 's/^/  jackd: /'; }
  fi
else
  echo "jackd is not installed: the JACK part is skipped"
fi

[ "$failures" = 0 ] && echo "sysex cli: ok" || { echo "$failures failure(s)"; exit 1; }
