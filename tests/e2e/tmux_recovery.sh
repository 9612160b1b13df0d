#!/usr/bin/env bash
# The editor on a real terminal made to end with unsaved changes: the terminal closed (a
# hang-up), SIGTERM, SIGINT and SIGQUIT each leave a recovery file beside the library, never
# touching the library itself, and the next start offers it. So do crashes and the signals
# nothing expects (SIGSEGV, SIGPIPE, ...), with the terminal restored. A link planted at the
# recovery path is left as it is and the work goes to the program home; a read-only library
# directory sends it to the temporary directory; stderr says where it went. A save beyond
# the file-size limit fails with its box instead of killing the program.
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
# The next starts keep stderr in a file, and say after the program whether the terminal was
# given back in its own modes. $1: what to run first, $2: what runs the program.
start_logged() {
  tmx kill-session -t main 2>/dev/null || true
  rm -f "$work/pid" "$work/err"
  tmx new-session -d -s main -x 80 -y 25 \
    "TERM=xterm-256color sh -c '$1 echo \$\$ > \"$work/pid\"; exec $2 \"$talvo\" --no-sound 2>\"$work/err\"'; echo EXIT:\$?; if stty -a | grep -q -- -icanon; then echo TTY:RAW; else echo TTY:COOKED; fi; sleep 60"
  for _ in $(seq 1 100); do [ -s "$work/pid" ] && break; sleep 0.05; done
}
# Renames patch 0 to $2 and sends signal $1: the program ends of it, the terminal restored.
edit_and_end() {
  expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
  keys n
  wait_for " New Name: "
  text "$2"
  keys Enter
  expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"
  pid=$(cat "$work/pid")
  kill -"$1" "$pid"
  for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "SIG$1: the program did not end"
  wait_for "EXIT:$((128 + $(kill -l "$1")))"
  wait_for "TTY:COOKED"
  [ "$(tmx display -p -t main '#{alternate_on}')" = 0 ] || fail "SIG$1: still on the alternate screen"
  [ "$(tmx display -p -t main '#{cursor_flag}')" = 1 ] || fail "SIG$1: the cursor is hidden"
}
# Loads the recovery file offered (kept in $1, shown as in $2) and quits.
load_offered() {
  start_logged "$3" "$4"
  wait_for "Unsaved changes to TAINIT.TAV"
  [ -n "$2" ] && wait_for "Kept in $2"
  keys y
  expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"
  [ -e "$1" ] && fail "the loaded recovery file $1 was not removed"
  keys q
  wait_for "Are you sure you want to quit?"
  keys y
  wait_for "EXIT:0"
  tmx kill-session -t main
}
here=$(pwd -P)

# Crashes and the signals nothing expects: the copy made at the last wait for a key.
for sig in SEGV PIPE ABRT BUS USR1 ALRM; do
  rm -f "$recovery"
  start_logged "" ""
  edit_and_end "$sig" "k $sig"
  [ -s "$recovery" ] || fail "SIG$sig: no recovery file"
  [ "$(stat -c %s "$recovery")" = "$(stat -c %s TAINIT.TAV)" ] || fail "SIG$sig: recovery file of the wrong size"
  [ "$(stat -c %a "$recovery")" = 600 ] || fail "SIG$sig: the recovery file is not private"
  cmp -s TAINIT.TAV original.tav || fail "SIG$sig: the library file itself was changed"
  grep -qxF "talvo: the unsaved changes were kept in $here/$recovery" "$work/err" ||
    fail "SIG$sig: stderr said '$(cat "$work/err")'"
  tmx kill-session -t main
  if [ "$sig" = SEGV ]; then
    load_offered "$recovery" "" "" ""
  fi
done
rm -f "$recovery"

# A link planted at the recovery path beside the library (here in the program home, where a
# library lives once the home exists): neither it nor what it points to is touched, the work
# goes to the home under a name of its own and is offered from there.
home="$here/linkhome"
mkdir "$home"
cp original.tav "$home/TAINIT.TAV"
printf 'do not touch\n' > "$home/victim.txt"
ln -s "$home/victim.txt" "$home/$recovery"
start_logged "export TALVO_HOME=$home;" ""
edit_and_end TERM "k link"
tmx kill-session -t main
[ "$(cat "$home/victim.txt")" = "do not touch" ] || fail "the file behind the link was written"
[ "$(readlink "$home/$recovery")" = "$home/victim.txt" ] || fail "the planted link was changed"
kept=$(find "$home" -name '.TAINIT.TAV-*.talvo-recovery')
[ -n "$kept" ] && [ -s "$kept" ] || fail "no recovery file in the home: $(ls -a "$home")"
grep -qxF "talvo: the unsaved changes were kept in $kept" "$work/err" || fail "stderr said '$(cat "$work/err")'"
load_offered "$kept" "$home" "export TALVO_HOME=$home;" ""
[ "$(readlink "$home/$recovery")" = "$home/victim.txt" ] || fail "the start-up removed the planted link"

# A library directory that takes no file (and is the home): the temporary directory. As
# root, whom permissions do not stop, the program runs as nobody.
ro="$here/rohome"
tmpdir="$here/tmpdir"
mkdir "$ro" "$tmpdir"
cp original.tav "$ro/TAINIT.TAV"
as=""
if [ "$(id -u)" = 0 ]; then
  as="setpriv --reuid=65534 --regid=65534 --clear-groups"
  chmod 755 "$work"
  chmod 1777 "$tmpdir"
fi
chmod 555 "$ro"
env="export TALVO_HOME=$ro TMPDIR=$tmpdir;"
start_logged "$env" "$as"
edit_and_end TERM "k ro"
tmx kill-session -t main
kept=$(find "$tmpdir" -name '.TAINIT.TAV-*.talvo-recovery')
[ -n "$kept" ] && [ -s "$kept" ] || fail "no recovery file in the temporary directory"
grep -qxF "talvo: the unsaved changes were kept in $kept" "$work/err" || fail "stderr said '$(cat "$work/err")'"
[ "$(ls -A "$ro")" = TAINIT.TAV ] || fail "something was left in the read-only directory"
load_offered "$kept" "$tmpdir" "$env" "$as"
chmod 755 "$ro"
echo "tmux recovery: ok"
