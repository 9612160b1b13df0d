#!/usr/bin/env bash
# The editor and the patch index on a real terminal (tmux): started in a program home that
# holds libraries, it indexes them between keys (a search from the shell finds their names
# meanwhile), keeps answering keys, and takes a library saved under a new name in too.
set -euo pipefail
talvo="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
session=index
source "$(dirname "$0")/tmux_lib.sh"

home="$work/home"
mkdir -p "$home/more"
cd "$home"
"$talvo" new TAINIT.TAV >/dev/null
for n in 1 2 3; do "$talvo" new "more/LIB$n.TAV" >/dev/null; done
# Found only when the folder is indexed: the names of a new library are all the same.
"$talvo" convert TAINIT.TAV more/LIB2.syx --patches >/dev/null
search() { TALVO_HOME="$home" "$talvo" search "$@" 2>/dev/null || true; }

cd "$work"
tmx new-session -d -s index -x 80 -y 25 \
  "TALVO_HOME='$home' TERM=xterm-256color '$talvo' --no-sound; echo EXIT:\$?; sleep 60"
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
for _ in $(seq 1 200); do
  [ "$(search basic | grep -c '/more/LIB2.syx  patch')" = 100 ] && break
  sleep 0.05
done
[ "$(search basic | grep -c '/more/LIB2.syx  patch')" = 100 ] || fail "the library directory was not indexed"
[ "$(search basic | grep -c "^$home/TAINIT.TAV  patch")" = 100 ] || fail "TAINIT.TAV not indexed"

# A name given and the library saved under a new name: the index has it without a rescan.
keys N
text "ZEBRA"
keys Enter
keys F3
wait_for "(S)ave"
keys s
text "ZOO"
keys Enter
wait_for "ZOO.TAV ? (Y/N)"
keys y
for _ in $(seq 1 200); do [ -f "$home/ZOO.TAV" ] && break; sleep 0.05; done
[ -f "$home/ZOO.TAV" ] || fail "ZOO.TAV not saved"
for _ in $(seq 1 200); do
  search zebra | grep -q "^$home/ZOO.TAV  patch 00  ZEBRA" && break
  sleep 0.05
done
search zebra | grep -q "^$home/ZOO.TAV  patch 00  ZEBRA" || fail "the saved library is not in the index"
keys Escape q
wait_for "Are you sure you want to quit?"
keys y
wait_for "EXIT:0"
echo "PASS"
