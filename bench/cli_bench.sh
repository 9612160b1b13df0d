#!/usr/bin/env bash
# talvo info and convert of a 10 MB .syx against cat of the same file: the best of several
# runs of each, and the peak memory of talvo. Usage: bench/cli_bench.sh [TALVO] [FIXTURES]
set -euo pipefail
talvo="$(realpath "${1:-build/talvo}")"
fixtures="${2:-$(dirname "$0")/../../shared/fixtures}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bank="$fixtures/m1000-bank0.syx"
[ -f "$bank" ] || { "$talvo" new "$work/L.TAV" >/dev/null; "$talvo" convert "$work/L.TAV" "$work/b.syx" >/dev/null; bank="$work/b.syx"; }
python3 - "$bank" "$work/big.syx" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(d * (10_000_000 // len(d) + 1))
PY
best() {  # best wall time of 7 runs, in ms
  python3 - "$@" <<'PY'
import subprocess, sys, time
best = min((lambda s: (subprocess.run(sys.argv[1], shell=True), time.perf_counter() - s)[1])(time.perf_counter()) for _ in range(7))
print(f"{best * 1000:.1f}")
PY
}
size=$(stat -c %s "$work/big.syx")
cat_ms=$(best "cat '$work/big.syx' >/dev/null")
echo "input: $size bytes; cat: $cat_ms ms"
for cmd in "info '$work/big.syx'" "convert '$work/big.syx' -"; do
  ms=$(best "'$talvo' $cmd >/dev/null")
  peak=$( { /usr/bin/time -f %M sh -c "'$talvo' $cmd >/dev/null" ; } 2>&1 | tail -1)
  python3 -c "print(f'talvo ${cmd%% *}: $ms ms ({$ms / $cat_ms:.1f} x cat), peak $peak KB ({$peak * 1024 / $size:.2f} x the file)')"
done
