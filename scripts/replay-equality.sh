#!/usr/bin/env bash
# Run replays, two builds: each plays the same session and records the same
# runs, and verifies the other's runs with the same summary lines. Shows that
# the simulation does not depend on the optimiser, the sanitizers or (with a
# runner such as qemu) the machine. When the game stands beside SIM_A, every
# run its headless autoplay records verifies in both builds too.
#   replay-equality.sh SIM_A SIM_B [RUNNER_FOR_B...]
set -euo pipefail
a=$1
b=$2
shift 2
runner=("$@")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "replay equality: $*"
  exit 1
}
# Deaths, revives and several runs in four minutes.
play=(play --seed 2 --seconds 240 --mistakes 0.5)
"$a" "${play[@]}" --record "$dir/a.vrp" >"$dir/a.line"
"${runner[@]}" "$b" "${play[@]}" --record "$dir/b.vrp" >"$dir/b.line"
cmp -s "$dir/a.line" "$dir/b.line" || { diff "$dir/a.line" "$dir/b.line" || true; fail "the sessions differ"; }
runs=0
for f in "$dir"/a.vrp.*; do
  n=${f##*.}
  cmp -s "$f" "$dir/b.vrp.$n" || fail "the recordings of run $n differ"
  "$a" verify "$dir/b.vrp.$n" >"$dir/ba.$n" || fail "run $n of B does not verify in A"
  "${runner[@]}" "$b" verify "$f" >"$dir/ab.$n" || fail "run $n of A does not verify in B"
  cmp -s "$dir/ab.$n" "$dir/ba.$n" || { diff "$dir/ab.$n" "$dir/ba.$n" || true; fail "run $n verifies differently"; }
  runs=$((runs + 1))
done
[ "$runs" -gt 1 ] || fail "the session ended fewer than two runs"
game=$(cd "$(dirname "$a")" && pwd)/velimo
if [ -x "$game" ]; then
  # The game's own runs, from its whole session (menus, revive screen, results).
  (cd "$dir" && "$game" --headless --autoplay --seconds 150 --seed 6 --mistakes 1 \
    --record "$dir/g.vrp" >/dev/null)
  for f in "$dir"/g.vrp.*; do
    "$a" verify "$f" >/dev/null || fail "the game's run ${f##*.} does not verify in A"
    "${runner[@]}" "$b" verify "$f" >/dev/null || fail "the game's run ${f##*.} does not verify in B"
    runs=$((runs + 1))
  done
fi
echo "replay equality: $runs runs: $(cat "$dir/a.line")"
