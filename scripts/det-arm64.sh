#!/usr/bin/env bash
# The simulation's elementary functions give the bits on arm64 (built with
# Debian's g++-aarch64-linux-gnu, run under qemu-user) that they give here:
# the number DetMathTest pins. Skips (exit 77) when either tool is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v aarch64-linux-gnu-g++ >/dev/null && command -v qemu-aarch64 >/dev/null || {
  echo "det-arm64: no aarch64-linux-gnu-g++ or qemu-aarch64; skipped"
  exit 77
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
aarch64-linux-gnu-g++ -std=c++20 -O2 -ffp-contract=off -fno-fast-math -static -I"$root" \
  "$root/scripts/det-bits.cpp" "$root/engine/core/DetMath.cpp" -o "$dir/det-bits"
got=$(qemu-aarch64 "$dir/det-bits")
want=$(grep -Eo 'EXPECT_EQ\(h, [0-9]+ULL' "$root/tests/engine/core/DetMathTest.cpp" | grep -Eo '[0-9]+ULL' | tr -d ULL)
echo "det-arm64: $got (x86-64 pins $want)"
[ "$got" = "$want" ]
