#!/usr/bin/env bash
# talvo info and convert of a 10 MB .syx against cat of the same file: the best and the median
# of several runs of each (warm cache, process start included), and the peak memory of talvo,
# each against its limit. Usage: bench/cli_bench.sh [TALVO] [FIXTURES]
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
times() {  # best and median wall time of 11 runs, in ms
  python3 - "$@" <<'PY'
import statistics, subprocess, sys, time
def once():
    start = time.perf_counter()
    subprocess.run(sys.argv[1], shell=True)
    return time.perf_counter() - start
runs = [once() for _ in range(11)]
print(f"{min(runs) * 1000:.1f} {statistics.median(runs) * 1000:.1f}")
PY
}
size=$(stat -c %s "$work/big.syx")
read -r cat_ms cat_median <<<"$(times "cat '$work/big.syx' >/dev/null")"
echo "input: $size bytes; cat: $cat_ms ms (median $cat_median ms)"
for cmd in "info '$work/big.syx'" "convert '$work/big.syx' -"; do
  read -r ms median <<<"$(times "'$talvo' $cmd >/dev/null")"
  peak=$( { /usr/bin/time -f %M sh -c "'$talvo' $cmd >/dev/null" ; } 2>&1 | tail -1)
  python3 -c "print(f'talvo ${cmd%% *}: $ms ms ({$ms / $cat_ms:.1f} x cat; median $median ms, {$median / $cat_median:.1f} x), peak $peak KB ({$peak * 1024 / $size:.2f} x the file); limits 5 x cat, 2 x the file')"
done
