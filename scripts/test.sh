#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

JOBS=$(nproc)
BUILD=build/ci
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELIMO_SANITIZE=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 300

# Fuzz targets: a bounded run each, when clang is there.
if command -v clang++ >/dev/null 2>&1 && ls fuzz/*.cpp >/dev/null 2>&1; then
  FUZZ=build/fuzz
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DVELIMO_SANITIZE=ON -DVELIMO_FUZZ=ON -DVELIMO_TESTS=OFF -DVELIMO_BENCH=OFF >/dev/null
  for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    cmake --build "$FUZZ" -j "$JOBS" --target "$name"
    "$FUZZ/$name" -max_total_time="${VELIMO_FUZZ_SECONDS:-30}" -rss_limit_mb=2048 >"$FUZZ/$name.log" 2>&1 \
      || { tail -40 "$FUZZ/$name.log"; exit 1; }
    echo "fuzz $name: $(grep -Eo 'Done [0-9]+ runs' "$FUZZ/$name.log" | tail -1)"
  done
fi
