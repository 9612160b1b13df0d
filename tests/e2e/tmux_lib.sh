# Shared by the tmux end-to-end scripts: a private tmux server, a work directory, and waits
# on what the screen of the session "$session" shows. Source it after setting session.
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 0; }
# The scripts play against the simulated Matrix-1000 whatever ports the machine has; the
# choice made when no port is named has its own script (midi_auto.sh).
export TALVO_MIDI=sim

work="$(mktemp -d)"
server="talvo-e2e-$session-$$"
tmx() { tmux -L "$server" -f /dev/null "$@"; }
cleanup() { tmx kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- screen:"; tmx capture-pane -p -t "$session" || true; exit 1; }
row() { tmx capture-pane -p -t "$session" | sed -n "${1}p"; }
# Waits (up to 10 s, for a loaded machine) until row $1 reads $2 exactly; trailing blanks
# are not captured.
expect_row() {
  for _ in $(seq 1 200); do
    [ "$(row "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  fail "row $1 is '$(row "$1")', expected '$2'"
}
wait_for() {
  for _ in $(seq 1 200); do
    tmx capture-pane -p -t "$session" | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "never saw '$1'"
}
keys() { tmx send-keys -t "$session" "$@"; }
text() { tmx send-keys -t "$session" -l "$1"; }
