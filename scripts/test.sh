#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds warning-free
# (-Werror) with the sanitizers and in Release, and runs every test in both.
#   JOBS                 build and test parallelism (default: the cores)
#   VELIMO_CHECK_FORMAT  0 skips the clang-format check
#   VELIMO_FUZZ_SECONDS  length of each fuzz run (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."

# phase NAME COMMAND...: runs it and prints its wall time and the CPU time
# of what it ran, one line a phase, so a slow run shows where the time went
# and how busy the cores were.
cpu_seconds() { # user and system time of this shell and its waited-for children
  local f
  read -ra f </proc/$$/stat
  echo $(((f[13] + f[14] + f[15] + f[16]) / $(getconf CLK_TCK)))
}
run_start=$SECONDS
run_cpu=$(cpu_seconds)
phase() {
  local name=$1 start=$SECONDS cpu
  cpu=$(cpu_seconds)
  shift
  "$@"
  echo "phase $name: $((SECONDS - start)) s (cpu $(($(cpu_seconds) - cpu)) s)"
}
trap 'echo "phase total: $((SECONDS - run_start)) s (cpu $(($(cpu_seconds) - run_cpu)) s)"' EXIT

phase setup bash scripts/setup.sh --test

JOBS=${JOBS:-$(nproc)}

check_format() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
  else
    find bench engine fuzz game server tests \( -name '*.cpp' -o -name '*.h' \) -print0 |
      xargs -0 clang-format --dry-run --Werror
  fi
  echo "format: clean"
}
[ "${VELIMO_CHECK_FORMAT:-1}" = 0 ] || phase format check_format

# One build directory, configured and built warning-free.
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DVELIMO_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# Under AddressSanitizer and UBSan, with the benchmarks built (not run).
# (The browser build's test runs once, with the Release build below.)
phase sanitizer-build build build/ci -DCMAKE_BUILD_TYPE=Debug -DVELIMO_SANITIZE=ON -DVELIMO_WEB_TEST=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  phase sanitizer-tests ctest --test-dir build/ci --output-on-failure -j "$JOBS" --timeout 300

# The optimised build the players get: what the optimiser and the allocator
# change (inlining, float code, reused addresses) must not change a result.
phase release-build build build/release-tests -DCMAKE_BUILD_TYPE=Release -DVELIMO_BENCH=OFF
phase release-tests ctest --test-dir build/release-tests --output-on-failure -j "$JOBS" --timeout 300

# A replay recorded in either build verifies in the other to the same line.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  phase replay-equality bash scripts/replay-equality.sh build/ci/velimo-sim build/release-tests/velimo-sim

# Fuzz targets: a bounded run each, when clang is there.
if command -v clang++ >/dev/null 2>&1 && ls fuzz/*.cpp >/dev/null 2>&1; then
  FUZZ=build/fuzz
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELIMO_WERROR=ON \
    -DVELIMO_SANITIZE=ON -DVELIMO_FUZZ=ON -DVELIMO_TESTS=OFF -DVELIMO_BENCH=OFF >/dev/null
  names=()
  for src in fuzz/*.cpp; do names+=("$(basename "$src" .cpp)"); done
  phase fuzz-build cmake --build "$FUZZ" -j "$JOBS" --target "${names[@]}"
  # JOBS targets at a time: each run is bounded by time, not by work.
  fuzz_one() {
    "$FUZZ/$1" -max_total_time="${VELIMO_FUZZ_SECONDS:-30}" -rss_limit_mb=2048 >"$FUZZ/$1.log" 2>&1 \
      || { tail -40 "$FUZZ/$1.log"; echo "fuzz $1: FAILED"; return 1; }
    echo "fuzz $1: $(grep -Eo 'Done [0-9]+ runs' "$FUZZ/$1.log" | tail -1)"
  }
  fuzz_all() {
    local running=0 failed=0 name
    for name in "${names[@]}"; do
      if [ "$running" -ge "$JOBS" ]; then
        wait -n || failed=1
        running=$((running - 1))
      fi
      fuzz_one "$name" &
      running=$((running + 1))
    done
    while [ "$running" -gt 0 ]; do
      wait -n || failed=1
      running=$((running - 1))
    done
    return "$failed"
  }
  phase fuzz-runs fuzz_all
fi
