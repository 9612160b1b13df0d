#!/usr/bin/env bash
# The libraries a command does not use are not loaded: the file commands start without the
# MIDI back end (RtMidi, JACK, ALSA), without libpng and without SQLite, while listing the
# ports loads the back end, drawing a graph loads libpng and indexing loads SQLite. Seen through the dynamic linker's own log.
# Usage: lazy_libraries.sh TALVO
set -euo pipefail
talvo="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export TALVO_HOME="$work/home"  # a program home of our own, for the index
mkdir -p "$TALVO_HOME"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# loaded COMMAND...: the files the dynamic linker opened for it, one a line.
loaded() { LD_DEBUG=files "$@" 2>&1 >/dev/null | sed -n 's/.*file=\([^ ]*\) \[0\];  needed by.*/\1/p; s/.*file=\([^ ]*\) \[0\];  dynamically loaded by.*/\1/p'; }

"$talvo" new LIB.TAV >/dev/null
"$talvo" convert LIB.TAV lib.syx >/dev/null
heavy='librtmidi|libjack|libasound|libpng|libtalvo_midi|libsqlite3'
for cmd in "info lib.syx" "convert lib.syx copy.TAV" "info LIB.TAV" "--version"; do
  # shellcheck disable=SC2086
  files="$(loaded "$talvo" $cmd)"
  [ -n "$files" ] || fail "talvo $cmd: the dynamic linker's log is empty"
  if grep -E "$heavy" <<<"$files" >/dev/null; then
    fail "talvo $cmd loads $(grep -E "$heavy" <<<"$files" | tr '\n' ' ')"
  fi
done
grep -q "libtalvo_midi" <<<"$(loaded "$talvo" --list-midi)" ||
  fail "talvo --list-midi does not load the MIDI back end"
grep -q "libpng" <<<"$(loaded "$talvo" graph LIB.TAV --patch 1 -o g.png)" ||
  fail "talvo graph does not load libpng"
[ -s g.png ] || fail "talvo graph wrote no picture"
grep -q "libsqlite3" <<<"$(loaded "$talvo" index "$work")" || fail "talvo index does not load SQLite"
[ -s "$TALVO_HOME/index.sqlite" ] || fail "talvo index made no index"
# With an index there, info looks up ROM sounds in it: SQLite is loaded then, and works.
grep -q "libsqlite3" <<<"$(loaded "$talvo" info lib.syx)" || fail "talvo info does not use the index"
[ "$failures" = 0 ] && echo ok
exit $((failures > 0))
