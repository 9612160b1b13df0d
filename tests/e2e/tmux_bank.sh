#!/usr/bin/env bash
# Bank mode on a real terminal (tmux): a reference library loaded beside the edited one, a
# patch copied across, the library saved, and the file compared byte for byte: only the name,
# parameters and checksum of the target slot may differ, and they must be the source's.
set -euo pipefail
talvo="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
session=bank
source "$(dirname "$0")/tmux_lib.sh"

cd "$work"
"$talvo" new TAINIT.TAV >/dev/null
"$talvo" new REF.TAV >/dev/null

# A reference library with a patch of its own: patch 12 named LEAD 1.
tmx new-session -d -s bank -x 80 -y 25 \
  "TALVO_HOME='$work/nohome' TERM=xterm-256color '$talvo' --no-sound REF.TAV; echo EXIT:\$?; sleep 60"
expect_row 1 "  REF                                                 TALVO v4.0   Channel: 01"
for _ in $(seq 12); do keys Down; done
expect_row 15 "█»12. BASIC 12«   32. BASIC 32    52. BASIC 52    72. BASIC 72    92. BASIC 92 █"
keys n; wait_for " New Name: "; text "lead 1"; keys Enter
expect_row 1 "  REF *                                               TALVO v4.0   Channel: 01"
keys F3; wait_for "File Commands"; keys q
expect_row 1 "  REF                                                 TALVO v4.0   Channel: 01"
keys q; wait_for "Are you sure you want to quit?"; keys y
wait_for "EXIT:0"
tmx kill-session -t bank
cp TAINIT.TAV original.bin

tmx new-session -d -s bank -x 80 -y 25 \
  "TALVO_HOME='$work/nohome' TERM=xterm-256color '$talvo' --no-sound; echo EXIT:\$?; sleep 60"
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
keys b
expect_row 1 "» TAINIT                        «Edit»                TALVO v4.0   Channel: 01"
expect_row 13 "  TAINIT                      «Reference»"
expect_row 24 "  F1∙Select Edit  F3∙Files        F5∙             F7∙Listen       F9∙Dual Off"

# The reference library from the file menu; the browser lists REF first.
keys F3; wait_for "File Commands"; keys l
wait_for "Use cursor keys to select a file, <Enter> to load file, <Esc> to exit."
keys Enter
wait_for "Load REF.TAV"
keys r
expect_row 13 "  REF                         «Reference»"
expect_row 16 "█ 02. BASIC 02    12. LEAD 1      22. BASIC 22    32. BASIC 32    42. BASIC 42 █"

# Reference cursor to 12, edit cursor to 40, copy.
keys r Down Down Right
expect_row 13 "» REF                         «Reference»"
expect_row 16 "█ 02. BASIC 02   »12. LEAD 1  «   22. BASIC 22    32. BASIC 32    42. BASIC 42 █"
keys e Right Right Right Right
expect_row 2 "█ 00. BASIC 00    10. BASIC 10    20. BASIC 20    30. BASIC 30   »40. BASIC 40«█"
keys c
expect_row 2 "█ 00. BASIC 00    10. BASIC 10    20. BASIC 20    30. BASIC 30   »40. LEAD 1  «█"
expect_row 1 "» TAINIT.TAV *                  «Edit»                TALVO v4.0   Channel: 01"

# Back on the main screen, whole, then Quick Save.
keys Escape
expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"
expect_row 3 "█»00. BASIC 00«   20. BASIC 20    40. LEAD 1      60. BASIC 60    80. BASIC 80 █"
expect_row 12 "█ 09. BASIC 09    29. BASIC 29    49. BASIC 49    69. BASIC 69    89. BASIC 89 █"
expect_row 13 "█ 10. BASIC 10    30. BASIC 30    50. BASIC 50    70. BASIC 70    90. BASIC 90 █"
keys F3; wait_for "File Commands"; keys q
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
keys q; wait_for "Are you sure you want to quit?"; keys y
wait_for "EXIT:0"

# Slot 40 starts at 11000: its header and number (5 bytes) and its F7 stay; bytes 5 to 273
# are those of slot 12 of REF.TAV (at 3300).
[ "$(stat -c %s TAINIT.TAV)" = 30404 ] || fail "TAINIT.TAV is not 30404 bytes"
cmp -s -n 11005 original.bin TAINIT.TAV || fail "bytes before the copied patch changed"
cmp -s -i 11274 original.bin TAINIT.TAV || fail "bytes after the copied patch changed"
cmp -s -n 269 -i 3305:11005 REF.TAV TAINIT.TAV || fail "the copied patch differs from its source"
cmp -s original.bin TAINIT.TAV && fail "nothing was copied"
[ "$(od -An -tx1 -j 11000 -N 5 TAINIT.TAV | tr -d ' ')" = "f010060128" ] ||
  fail "slot 40 lost its header or number: $(od -An -tx1 -j 11000 -N 5 TAINIT.TAV)"
echo "tmux bank mode: ok"
