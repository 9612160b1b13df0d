#!/usr/bin/env bash
# talvo graph: the graph of a patch as a PNG file, and clear errors for what cannot be drawn.
set -euo pipefail
talvo="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
"$talvo" new lib.tav >/dev/null

"$talvo" graph lib.tav --patch 5 -o env.png || fail "envelopes not written"
"$talvo" graph lib.tav --patch 5 --tracking --adapter cga -o track.png || fail "tracking not written"
for f in env.png track.png; do
  [ "$(head -c 8 "$f" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$f is no PNG"
done
# Width and height from the header: VGA 640 x 480, CGA 640 x 200.
[ "$(od -An -tu1 -j16 -N8 env.png | tr -s ' ')" = " 0 0 2 128 0 0 1 224" ] || fail "env.png is not 640 x 480"
[ "$(od -An -tu1 -j16 -N8 track.png | tr -s ' ')" = " 0 0 2 128 0 0 0 200" ] || fail "track.png is not 640 x 200"

# Errors: a message, exit status 1 or the option parser's, and no file left behind.
if "$talvo" graph lib.tav --patch 100 -o bad.png 2>err.txt; then fail "patch 100 accepted"; fi
if "$talvo" graph missing.tav --patch 1 -o bad.png 2>err.txt; then fail "a missing file accepted"; fi
grep -q "cannot read missing.tav" err.txt || fail "no message for a missing file: $(cat err.txt)"
head -c 1000 lib.tav > short.tav
if "$talvo" graph short.tav --patch 1 -o bad.png 2>err.txt; then fail "a short file accepted"; fi
grep -q "is no library" err.txt || fail "no message for a short file: $(cat err.txt)"
if "$talvo" graph lib.tav --patch 1 -o nodir/x.png 2>err.txt; then fail "an unwritable path accepted"; fi
grep -q "cannot write nodir/x.png" err.txt || fail "no message for an unwritable path: $(cat err.txt)"
[ ! -e bad.png ] || fail "a failed graph left a file"
echo ok
