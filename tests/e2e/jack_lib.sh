# Shared by the JACK end-to-end scripts: a private JACK server for one script.
#
# start_jackd TALVO JACKD-ARGUMENTS...: starts `jackd JACKD-ARGUMENTS` in the current
# directory (its output in jackd.out), sets jackd_pid, and returns once TALVO sees the server
# (JACK_DEFAULT_SERVER names it). Fails, with jackd's output, when it does not come up.
start_jackd() {
  local talvo="$1" try
  shift
  for try in 1 2; do
    jackd "$@" >jackd.out 2>&1 &
    jackd_pid=$!
    for _ in $(seq 1 100); do
      kill -0 "$jackd_pid" 2>/dev/null || break
      "$talvo" --list-midi 2>&1 | grep -q "JACK server not running" || return 0
      sleep 0.1
    done
    kill "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
    jackd_pid=""
    # A server killed outright leaves its entries in /dev/shm; once the registry is full of
    # them every new server exits at once without a word. With no server running on the
    # machine they are stale, and one clean-up lets the next server start.
    if [ "$try" = 1 ] && ! pgrep -x jackd >/dev/null && ! pgrep -x jackdbus >/dev/null; then
      echo "jackd did not start: removing stale JACK entries from /dev/shm and trying again"
      rm -rf /dev/shm/jack-* /dev/shm/jack_*
      continue
    fi
    break
  done
  echo "FAIL: jackd did not start:"
  cat jackd.out
  return 1
}

# stop_jackd: ends the server started above; call it once its clients have been ended. A
# client that dies while the server stops can leave the server waiting for a cycle that never
# comes, so the server first gets a moment to drop the clients that just went, and is not
# waited for without end: one that hangs is killed and its entries removed.
stop_jackd() {
  [ -n "${jackd_pid:-}" ] || return 0
  sleep 1
  kill "$jackd_pid" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$jackd_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$jackd_pid" 2>/dev/null; then
    echo "jackd did not stop: killed"
    kill -9 "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
    rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_* /dev/shm/jack_"$JACK_DEFAULT_SERVER"_*
  fi
  wait "$jackd_pid" 2>/dev/null || true
  jackd_pid=""
}

# A script stopped by a signal (a test timeout) still runs its EXIT trap, so its server and
# sessions go with it instead of being left behind.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# one_jack_client LSP NAME [PEER]: in LSP (what `jack_lsp -c` printed), the ports "NAME in" and
# "NAME out" belong to one client, and no other client holds a port of either name (JACK
# calls a second client of one name NAME-01): JACK wakes every client each period, so a pair
# held by two costs twice what one does. With PEER, that client's output is connected to
# "PEER in" and its input from "PEER out", and those two are one client's as well. Prints
# why and fails when not.
one_jack_client() {
  python3 - "$@" <<'PY'
import sys
lsp, name = sys.argv[1], sys.argv[2]
peer = sys.argv[3] if len(sys.argv) > 3 else None
ports, port = {}, None
for line in open(lsp):
    line = line.rstrip("\n")
    if not line.strip():
        continue
    if line[0].isspace():
        ports[port].add(line.strip())
    else:
        port = line
        ports[port] = set()
def holders(p):
    return sorted({q.split(":", 1)[0] for q in ports if q.split(":", 1)[1] == p})
ours = holders(name + " in") + holders(name + " out")
if len(ours) != 2 or ours[0] != ours[1]:
    sys.exit(f"the ports '{name} in' and '{name} out' are not one client's: {ours}")
client = ours[0]
if peer:
    theirs = holders(peer + " in") + holders(peer + " out")
    if len(theirs) != 2 or theirs[0] != theirs[1]:
        sys.exit(f"the ports '{peer} in' and '{peer} out' are not one client's: {theirs}")
    if f"{theirs[0]}:{peer} in" not in ports[f"{client}:{name} out"]:
        sys.exit(f"'{client}:{name} out' is not connected to '{peer} in'")
    if f"{theirs[0]}:{peer} out" not in ports[f"{client}:{name} in"]:
        sys.exit(f"'{client}:{name} in' is not connected from '{peer} out'")
PY
}
