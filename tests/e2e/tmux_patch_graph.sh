#!/usr/bin/env bash
# The graphs from the patch editor on a real terminal (tmux), drawn as braille cells: G on
# page 1 shows the three envelopes with their values as text, G on page 2 the tracking
# generator; Esc brings the page back exactly, and the editor goes on.
set -euo pipefail
talvo="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
session=pgraph
source "$(dirname "$0")/tmux_lib.sh"
export LC_ALL=C.UTF-8

cd "$work"
"$talvo" new TAINIT.TAV >/dev/null
tmx new-session -d -s pgraph -x 80 -y 25 \
  "TALVO_HOME='$work/nohome' TERM=xterm-256color '$talvo' --no-sound --midi sim --graphics-output text; echo EXIT:\$?; sleep 60"
expect_row 1 "  TAINIT                                              TALVO v4.0   Channel: 01"

keys p
wait_for "DCO 1"
page="$(tmx capture-pane -p -t pgraph)"
keys g
wait_for "Envelope 1"
wait_for "Envelope 3"
wait_for "<Escape> to exit..."
tmx capture-pane -p -t pgraph | grep -qF "Attack:" || fail "no envelope values as text"
tmx capture-pane -p -t pgraph | grep -qF "⣀" || fail "no braille dots in the picture"
keys Escape
wait_for "DCO 1"
for _ in $(seq 1 100); do [ "$(tmx capture-pane -p -t pgraph)" = "$page" ] && break; sleep 0.05; done
[ "$(tmx capture-pane -p -t pgraph)" = "$page" ] || fail "page 1 did not come back as it was"

# Page 2 shows the tracking generator.
keys p
wait_for "FM/TRACK"
keys g
wait_for "Tracking Generator"
wait_for "Track Point 5:"
keys Escape
wait_for "FM/TRACK"

# Still in patch mode: Esc goes back to the main screen, Q quits.
keys Escape
wait_for "00. BASIC 00"
keys q
wait_for "Are you sure you want to quit?"
keys y
wait_for "EXIT:0"
echo ok
