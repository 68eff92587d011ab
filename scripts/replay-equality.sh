#!/usr/bin/env bash
# One replay, two builds: recorded by each, verified by the other, with one
# summary line everywhere. Shows that the simulation does not depend on the
# optimiser, the sanitizers or (with a runner such as qemu) the machine.
#   replay-equality.sh SIM_A SIM_B [RUNNER_FOR_B...]
set -euo pipefail
a=$1
b=$2
shift 2
runner=("$@")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Deaths, revives and a second run in a minute and a half.
play=(play --seed 2 --seconds 90 --mistakes 0.3)
"$a" "${play[@]}" --record "$dir/a.vrp" >"$dir/a.line"
"${runner[@]}" "$b" "${play[@]}" --record "$dir/b.vrp" >"$dir/b.line"
"${runner[@]}" "$b" verify "$dir/a.vrp" >"$dir/ab.line"
"$a" verify "$dir/b.vrp" >"$dir/ba.line"
for f in b ab ba; do
  if ! cmp -s "$dir/a.line" "$dir/$f.line"; then
    echo "replay equality: $f differs"
    diff "$dir/a.line" "$dir/$f.line" || true
    exit 1
  fi
done
cmp -s "$dir/a.vrp" "$dir/b.vrp" || { echo "replay equality: the recordings differ"; exit 1; }
echo "replay equality: $(cat "$dir/a.line")"
