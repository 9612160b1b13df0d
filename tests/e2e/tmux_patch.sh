#!/usr/bin/env bash
# The patch editor on a real terminal (tmux): open patch 3 in patch mode, change a value in
# edit mode, Quick Save from patch mode, and check on disk that the library file differs from
# before only in that parameter's byte and the slot's checksum, and that the checksum is right.
set -euo pipefail
talvo="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
session=patch
source "$(dirname "$0")/tmux_lib.sh"

cd "$work"
"$talvo" new TAINIT.TAV >/dev/null
cp TAINIT.TAV original.bin
tmx new-session -d -s patch -x 80 -y 25 \
  "TALVO_HOME='$work/nohome' TERM=xterm-256color '$talvo' --no-sound --midi sim; echo EXIT:\$?; sleep 60"
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"

keys Down Down Down p
expect_row 4 "█                               [03] BASIC 03                ∙AutoUpdate Off∙  █"
expect_row 7 "█ DCO 1                     DCO 2                     VCF/VCA                  █"
expect_row 9 "█ 00 Frequency        12    10 Frequency        12    20 Balance          31   █"
expect_row 24 "  F1∙Send Patch   F3∙Files        F5∙Name Patch   F7∙Listen       F9∙Page 1"

# Edit mode: the cursor on 00, two steps up, then back to patch mode.
keys e
expect_row 4 "█   <Esc> to exit Edit Mode     [03] BASIC 03                ∙AutoUpdate Off∙  █"
expect_row 24 "  A∙AutoUpdate   L∙Listen     F1 -1    F3 -5    F5 -10   F7 Min   F9 Page 1"
keys F2 F2
expect_row 9 "█ 00 Frequency        14    10 Frequency        12    20 Balance          31   █"
expect_row 1 "  TAINIT *                                            TALVO v4.0   Channel: 01"
keys Escape
expect_row 24 "  F1∙Send Patch   F3∙Files        F5∙Name Patch   F7∙Listen       F9∙Page 1"
expect_row 4 "█                               [03] BASIC 03                ∙AutoUpdate Off∙  █"

# Quick Save from patch mode; the title loses its mark and patch mode stays.
keys F3; wait_for "File Commands"; keys q
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"
expect_row 9 "█ 00 Frequency        14    10 Frequency        12    20 Balance          31   █"

# The file: patch 3's parameter 0 (offset 3 x 275 + 23) and its checksum (3 x 275 + 273).
[ "$(stat -c %s TAINIT.TAV)" = 30404 ] || fail "TAINIT.TAV is not 30404 bytes"
diffs="$(cmp -l original.bin TAINIT.TAV || true)"
[ "$(wc -l <<<"$diffs")" = 2 ] || fail "expected two changed bytes, got: $diffs"
read -r at old new <<<"$(sed -n 1p <<<"$diffs")"
[ "$at $old $new" = "849 14 16" ] || fail "parameter byte: $at $old $new (cmp -l, octal)"
[ "$(sed -n 2p <<<"$diffs" | awk '{print $1}')" = 1099 ] || fail "second change is not the checksum: $diffs"
slot="$(od -An -tu1 -v -j 825 -N 275 TAINIT.TAV | tr -s ' ' '\n' | sed '/^$/d')"
awk 'NR >= 6 && NR <= 273 { if ((NR - 6) % 2 == 0) low = $1; else sum += low + 16 * $1 }
     NR == 274 { want = $1 }
     END { got = sum % 256; if (got >= 128) got -= 128; exit (got == want) ? 0 : 1 }' <<<"$slot" ||
  fail "the slot's checksum is wrong"

keys Escape
expect_row 6 "█»03. BASIC 03«   23. BASIC 23    43. BASIC 43    63. BASIC 63    83. BASIC 83 █"
keys q; wait_for "Are you sure you want to quit?"; keys y
wait_for "EXIT:0"
cmp -s TAINIT.TAV original.bin && fail "the edit was not saved"
echo "tmux patch editor: ok"
