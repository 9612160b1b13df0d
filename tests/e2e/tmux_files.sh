#!/usr/bin/env bash
# The file screens on a real terminal (tmux): Save As and Quick Save of an edited library,
# loading a lower-case file picked in the browser, deleting, copying and renaming in file
# maintenance, and changing the directory, checked on the screen and on disk.
set -euo pipefail
talvo="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
session=files
source "$(dirname "$0")/tmux_lib.sh"

cd "$work"
"$talvo" new TAINIT.TAV >/dev/null
"$talvo" new other.tav >/dev/null
cp TAINIT.TAV original.bin
mkdir banks
# No program home: the files are where the program starts.
tmx new-session -d -s files -x 80 -y 25 \
  "TALVO_HOME='$work/nohome' TERM=xterm-256color '$talvo' --no-sound; echo EXIT:\$?; sleep 60"
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"

# Edit a name, then Save As under a new name.
keys n; wait_for " New Name: "; text "lead 1"; keys Enter
expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"
keys F3
wait_for "(L)oad   (S)ave   (Q)uick Save   (O)ptions   (P)ath    <Esc> to quit"
keys s; wait_for " Save file as "
text "MYBANK"; keys Enter
wait_for "Save as $work/MYBANK.TAV ? (Y/N)"
keys y
expect_row 1 "  MYBANK                                              TALVO v4.0   Channel: 01"
[ -f MYBANK.TAV ] || fail "MYBANK.TAV was not written"
cmp -s TAINIT.TAV original.bin || fail "Save As changed TAINIT.TAV"
cmp -s MYBANK.TAV original.bin && fail "MYBANK.TAV does not hold the edit"
[ "$(stat -c %s MYBANK.TAV)" = 30404 ] || fail "MYBANK.TAV is not 30404 bytes"
keys Escape
expect_row 3 "█»00. LEAD 1  «   20. BASIC 20    40. BASIC 40    60. BASIC 60    80. BASIC 80 █"

# Another edit, kept with Quick Save.
cp MYBANK.TAV first-save.bin
keys n; wait_for " New Name: "; text "pad 2"; keys Enter
expect_row 1 "  MYBANK *                                            TALVO v4.0   Channel: 01"
keys f; wait_for "File Commands"; keys q
expect_row 1 "  MYBANK                                              TALVO v4.0   Channel: 01"
expect_row 3 "█»00. PAD 2   «   20. BASIC 20    40. BASIC 40    60. BASIC 60    80. BASIC 80 █"
cmp -s MYBANK.TAV first-save.bin && fail "Quick Save did not write MYBANK.TAV"
ls -A | grep -q '\.talvo-' && fail "a temporary file was left behind: $(ls -A)"
cp MYBANK.TAV second-save.bin

# Load the lower-case file from the browser.
keys F3; wait_for "File Commands"; keys l
wait_for "Use cursor keys to select a file, <Enter> to load file, <Esc> to exit."
expect_row 4 "║    »MYBANK«     TAINIT      other                                            ║"
grep -q "K Total   [0-9]*K Available" <<<"$(row 2)" || fail "no disk figures: $(row 2)"
keys Right Right
expect_row 4 "║     MYBANK      TAINIT     »other«                                           ║"
keys Enter
expect_row 1 "  other                                               TALVO v4.0   Channel: 01"
expect_row 3 "█»00. BASIC 00«   20. BASIC 20    40. BASIC 40    60. BASIC 60    80. BASIC 80 █"

# File maintenance: copy, rename, delete.
keys F3; wait_for "File Commands"; keys o
wait_for "(D)elete  (C)opy  (R)ename  (P)ath     <Esc> to quit"
keys Right; expect_row 4 "║     MYBANK     »TAINIT«     other                                            ║"
keys c; wait_for " Copy file to "; text "BACKUP"; keys Enter
wait_for "Save as $work/BACKUP.TAV ? (Y/N)"; keys y
expect_row 4 "║    »BACKUP«     MYBANK      TAINIT      other                                ║"
cmp -s BACKUP.TAV TAINIT.TAV || fail "the copy differs from its source"
keys Right r; wait_for " Rename file as "; text "BACKUP"; keys Enter; keys y
wait_for "Can not rename to existing file."
keys Space
keys r; wait_for " Rename file as "; text "KEEP"; keys Enter
wait_for "Save as $work/KEEP.TAV ? (Y/N)"; keys y
expect_row 4 "║    »BACKUP«     KEEP        TAINIT      other                                ║"
[ -f MYBANK.TAV ] && fail "MYBANK.TAV is still there after the rename"
keys d; wait_for "Are you sure you want to delete $work/BACKUP.TAV?"
keys n
[ -f BACKUP.TAV ] || fail "N deleted the file"
keys d; wait_for "Enter Y or N ==>"; keys y
expect_row 4 "║    »KEEP«       TAINIT      other                                            ║"
[ -f BACKUP.TAV ] && fail "BACKUP.TAV was not deleted"

# A path that does not exist, then one that does.
keys p; wait_for "Current Path is $work/"
text "/no/such/dir"; keys Enter
wait_for "DOS error: Path not found."
keys Space
keys p; wait_for "Enter New Path: "; text "$work/banks"; keys Enter
wait_for "No files found!"
keys Escape; wait_for "File Commands"
keys Escape
expect_row 1 "  other                                               TALVO v4.0   Channel: 01"

keys q; wait_for "Are you sure you want to quit?"; keys y
wait_for "EXIT:0"
cmp -s KEEP.TAV second-save.bin || fail "the renamed file lost its content"
echo "tmux file screens: ok"
