#!/bin/bash
# A save killed at any moment leaves the library file either as it was or completely new,
# and the temporaries of killed saves do not pile up.
#   interrupted_save.sh PATH-TO-interrupted_save [RUNS]
set -u
tool=$1
runs=${2:-30}
dir=$(mktemp -d /tmp/talvo-interrupted-XXXXXX)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" pattern 0 "$dir/old" || fail "cannot write the reference records"
"$tool" pattern 1 "$dir/new" || fail "cannot write the reference records"
cmp -s "$dir/old" "$dir/new" && fail "the two records are the same"
mkdir "$dir/lib"
cp "$dir/old" "$dir/lib/BANK.TAV"

seen_new=0
for ((run = 1; run <= runs; run++)); do
  # Emptied here, not only by the redirection below: that one happens in the child, and
  # until it does, the parent would read the last run's lines as this run's.
  : >"$dir/log"
  "$tool" loop "$dir/lib" >"$dir/log" 2>"$dir/err" &
  pid=$!
  # Kill at a random point after at least one save completed, so that every run kills a
  # save that is replacing a file (the wait only guards against a tool that never saves).
  for ((i = 0; i < 2000; i++)); do
    [[ -s "$dir/log" ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  [[ -s "$dir/log" ]] || { kill -KILL "$pid" 2>/dev/null; cat "$dir/err" >&2; fail "run $run: no save completed"; }
  sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
  kill -KILL "$pid" 2>/dev/null || { cat "$dir/err" >&2; fail "run $run: the tool ended by itself"; }
  wait "$pid" 2>/dev/null

  target="$dir/lib/BANK.TAV"
  [[ -f "$target" ]] || fail "run $run: BANK.TAV is gone"
  if cmp -s "$target" "$dir/new"; then
    seen_new=$((seen_new + 1))
  elif ! cmp -s "$target" "$dir/old"; then
    fail "run $run: BANK.TAV is neither the old nor the new record ($(stat -c %s "$target") bytes)"
  fi
  # Each run's first save removes what earlier killed runs left: at most this run's remains.
  temps=$(find "$dir/lib" -name '.BANK.TAV.talvo-*' | wc -l)
  ((temps <= 1)) || fail "run $run: $temps temporary files left behind"
  others=$(find "$dir/lib" -mindepth 1 ! -name 'BANK.TAV' ! -name '.BANK.TAV.talvo-*' | wc -l)
  ((others == 0)) || fail "run $run: unexpected files in the library directory"
done

"$tool" once "$dir/lib" || fail "a save after the killed runs failed"
cmp -s "$dir/lib/BANK.TAV" "$dir/old" || fail "the final save did not write its record"
left=$(find "$dir/lib" -mindepth 1 ! -name 'BANK.TAV' | wc -l)
((left == 0)) || fail "the final save left $left other files"
echo "ok: $runs saves killed; the file was always whole ($seen_new times the new record)"
