#!/usr/bin/env bash
# The editor on a real terminal made to end with unsaved changes: the terminal closed (a
# hang-up), SIGTERM, SIGINT and SIGQUIT each leave a recovery file beside the library, never
# touching the library itself, and the next start offers it. A save beyond the file-size
# limit fails with its box instead of killing the program.
set -euo pipefail
talvo="$1"
session=main
source "$(dirname "$0")/tmux_lib.sh"

cd "$work"
"$talvo" new TAINIT.TAV >/dev/null
cp TAINIT.TAV original.tav
start() {
  tmx new-session -d -s main -x 80 -y 25 \
    "TERM=xterm-256color sh -c '$1 echo \$\$ > pid; exec \"$talvo\" --no-sound'; echo EXIT:\$?; sleep 60"
  for _ in $(seq 1 100); do [ -s pid ] && break; sleep 0.05; done
}
recovery=.TAINIT.TAV.talvo-recovery

for sig in HUP TERM INT QUIT; do
  rm -f pid "$recovery"
  start ""
  expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
  keys n
  wait_for " New Name: "
  text "k $sig"
  keys Enter
  expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"
  pid=$(cat pid)
  if [ "$sig" = HUP ]; then
    tmx kill-session -t main  # the terminal goes away
  else
    kill -"$sig" "$pid"
  fi
  for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "SIG$sig: the program did not end"
  [ -s "$recovery" ] || fail "SIG$sig: no recovery file"
  cmp -s TAINIT.TAV original.tav || fail "SIG$sig: the library file itself was changed"
  [ "$(stat -c %s "$recovery")" = "$(stat -c %s TAINIT.TAV)" ] || fail "SIG$sig: recovery file of the wrong size"
  tmx kill-session -t main 2>/dev/null || true

  # The next start offers it with the time it was written; y loads it as unsaved changes.
  rm -f pid
  start ""
  wait_for "Unsaved changes to TAINIT.TAV"
  wait_for "were kept when TALVO was ended on $(date -r "$recovery" '+%Y-%m-%d at %H:%M')."
  keys y
  expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"
  wait_for "»00. K $sig"
  [ -e "$recovery" ] && fail "SIG$sig: the loaded recovery file was not removed"
  keys q
  wait_for "Are you sure you want to quit?"
  keys y
  wait_for "EXIT:0"
  tmx kill-session -t main
done

# A refused recovery file is kept beside the library under a dated name, a box says where,
# and the library loads as it was.
cp TAINIT.TAV "$recovery"
kept="TAINIT-unsaved-$(date -r "$recovery" '+%Y-%m-%d-%H%M').TAV"
rm -f pid
start ""
wait_for "Unsaved changes to TAINIT.TAV"
keys n
wait_for "The refused changes are kept in"
wait_for "$kept"
keys Space
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
[ -e "$recovery" ] && fail "the refused recovery file was left under its own name"
cmp -s "$kept" TAINIT.TAV || fail "the refused recovery file was not kept as $kept"
rm -f "$kept"
keys q y
wait_for "EXIT:0"
tmx kill-session -t main

# Quick Save under a file-size limit smaller than a library: the failure box names the cause,
# the program runs on, the old file stays, no temporary file is left.
rm -f pid
start "ulimit -f 16;"
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
keys n
wait_for " New Name: "
text "too big"
keys Enter
keys F3
wait_for "uick Save"
keys q
wait_for "File NOT saved."
wait_for "File size limit reached."
keys Space Escape
expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"
cmp -s TAINIT.TAV original.tav || fail "the failed save changed the library file"
left=$(find . -name '.TAINIT.TAV.talvo-*' | wc -l)
[ "$left" = 0 ] || fail "the failed save left $left temporary files"
echo "tmux recovery: ok"
