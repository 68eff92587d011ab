#!/usr/bin/env bash
# One seeded run, two builds of velimo_sim_probe (another machine's through a
# runner such as qemu or node): the same line for every seed and mistake rate,
# the digest of the runner's every position included.
#   sim-equality.sh PROBE_A PROBE_B [RUNNER_FOR_B...]
set -euo pipefail
a=$1
b=$2
shift 2
runner=("$@")
# seconds seed mistakes: a clean run, and deaths early and late.
cases=("60 1 0" "60 2 0.2" "90 3 0.5" "120 5 0.3")
failed=0
for c in "${cases[@]}"; do
  # shellcheck disable=SC2086 # the case's three arguments
  want=$("$a" $c 2>/dev/null)
  # shellcheck disable=SC2086
  got=$("${runner[@]}" "$b" $c 2>/dev/null) || true
  if [ "$want" = "$got" ]; then
    echo "sim equality: $got"
  else
    printf 'sim equality: %s differs\n  want %s\n  got  %s\n' "$c" "$want" "$got"
    failed=1
  fi
done
exit $failed
