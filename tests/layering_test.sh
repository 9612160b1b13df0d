#!/bin/bash
# Fails when a source includes a header of a layer above its own:
#   platform < model < ui < state (state/, talvo.h) < services (midi sim disk config index)
#   < modes (every other folder: patch bank split master commands ...) < shell < app
# and when disk and midi (or index and midi) include each other: what both need lives in a
# lower layer.
# Usage: layering_test.sh SRC_DIR. Quoted includes are resolved as the compiler does: beside
# the including file first, then from SRC_DIR. A header the check cannot place is a failure too.
set -u
src=${1:?usage: layering_test.sh SRC_DIR}
src=$(cd "$src" && pwd -P) || exit 2

# The layer rank of a path below src ("ui/window.h", "talvo.h"); empty when it has none.
rank() {
  case $1 in
    platform/*) echo 0 ;;
    model/*) echo 1 ;;
    ui/*) echo 2 ;;
    state/* | talvo.h) echo 3 ;;
    midi/* | sim/* | disk/* | config/* | index/*) echo 4 ;;
    shell/*) echo 6 ;;
    app/*) echo 7 ;;
    */*) echo 5 ;;  # every other folder is a mode (patch, bank, split, master, commands, ...)
    *) echo "" ;;
  esac
}

# Siblings of one layer that may not include each other: "disk midi" stands for both ways.
apart_pairs=("disk midi" "index midi")
apart() {
  local pair a b
  for pair in "${apart_pairs[@]}"; do
    read -r a b <<<"$pair"
    if { [ "$1" = "$a" ] && [ "$2" = "$b" ]; } || { [ "$1" = "$b" ] && [ "$2" = "$a" ]; }; then
      return 0
    fi
  done
  return 1
}

# A path below src without "." and ".." steps; empty when it leaves src.
normal() {
  local IFS=/ part out=()
  for part in $1; do
    case $part in
      '' | .) ;;
      ..) [ ${#out[@]} -gt 0 ] || { echo ""; return; }; unset 'out[${#out[@]}-1]' ;;
      *) out+=("$part") ;;
    esac
  done
  echo "${out[*]}"
}

failures=0
checked=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  own=$(rank "$rel")
  if [ -z "$own" ]; then
    echo "$rel: not in any layer"
    failures=$((failures + 1))
    continue
  fi
  dir=$(dirname "$rel")
  line=0
  while IFS= read -r text; do
    line=$((line + 1))
    [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    name=${BASH_REMATCH[1]}
    target=""
    if [ "$dir" != . ] && [ -e "$src/$dir/$name" ]; then
      target=$(normal "$dir/$name")
    elif [ -e "$src/$name" ]; then
      target=$(normal "$name")
    fi
    if [ -z "$target" ]; then
      echo "$rel:$line: includes \"$name\", which is no header of the sources"
      failures=$((failures + 1))
      continue
    fi
    theirs=$(rank "$target")
    checked=$((checked + 1))
    if [ -z "$theirs" ] || [ "$theirs" -gt "$own" ]; then
      echo "$rel:$line: includes \"$name\" ($target), a layer above its own"
      failures=$((failures + 1))
    elif apart "${rel%%/*}" "${target%%/*}"; then
      echo "$rel:$line: includes \"$name\" ($target): ${rel%%/*} and ${target%%/*} stay apart"
      failures=$((failures + 1))
    fi
  done <"$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) break the layers"
  exit 1
fi
echo "$checked includes checked, all point down or sideways"
