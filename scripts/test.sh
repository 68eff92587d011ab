#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds warning-free
# (-Werror) with the sanitizers and in Release, and runs every test in both.
#   JOBS                 build and test parallelism (default: the cores)
#   VELIMO_CHECK_FORMAT  0 skips the clang-format check
#   VELIMO_FUZZ_SECONDS  length of each fuzz run (default 30)
#
# The sanitizer build and its tests go first; the browser page, the arm64
# targets, the Release build and the fuzz build run beside them at the lowest
# priority, so they take the cores only where the phases in front leave them
# idle (a build's last links, a test waiting on a window or a socket). Each
# phase prints one line with its wall and CPU time; a background phase's log
# is build/NAME.log.
set -euo pipefail
cd "$(dirname "$0")/.."

TICKS=$(getconf CLK_TCK)
# CPU: the user and system time of this (sub)shell and the children it
# waited for. (Called, not substituted: a $(...) would read its own.)
cpu_now() {
  local f
  read -ra f </proc/$BASHPID/stat
  CPU=$(((f[13] + f[14] + f[15] + f[16]) / TICKS))
}
# phase NAME COMMAND...: runs it in a subshell of its own, so its CPU time is
# its own and not that of a background phase which ended meanwhile.
phase() {
  local name=$1 start=$SECONDS
  shift
  (
    "$@"
    cpu_now
    echo "phase $name: $((SECONDS - start)) s (cpu $CPU s)"
  )
}
run_start=$SECONDS

# background NAME COMMAND...: a phase at the lowest priority, its output in
# build/NAME.log; `await NAME` waits for it and fails the run when it failed.
declare -A background_pid
background() {
  local name=$1
  shift
  mkdir -p build
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    phase "$name (background)" "$@" >"build/$name.log" 2>&1
    tail -n 1 "build/$name.log"
  ) &
  background_pid[$name]=$!
}
# True while PID is still a child of this shell: after it ended, the number
# may already be someone else's.
ours() {
  local f
  { read -ra f </proc/"$1"/stat; } 2>/dev/null && [ "${f[3]}" = $$ ]
}
# Waited for, a background phase is in front: back at the usual priority
# (where allowed), so it is not starved by other work on a shared machine.
raise_tree() {
  local child
  renice -n 0 -p "$1" >/dev/null 2>&1 || true
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do raise_tree "$child"; done
}
await() {
  local name=$1 start=$SECONDS
  if ours "${background_pid[$name]}"; then raise_tree "${background_pid[$name]}"; fi
  if ! wait "${background_pid[$name]}"; then
    tail -n 60 "build/$name.log"
    echo "$name: FAILED (the whole log: build/$name.log)"
    exit 1
  fi
  unset "background_pid[$name]"
  echo "phase waiting for $name: $((SECONDS - start)) s"
}
# Whatever fails, no background phase outlives the run: each one's process
# tree is ended, the children first.
end_tree() {
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do end_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
stop_background() {
  local pid
  for pid in "${background_pid[@]}"; do
    if ours "$pid"; then end_tree "$pid"; fi
  done
}
trap 'stop_background; cpu_now; echo "phase total: $((SECONDS - run_start)) s (cpu $CPU s)"' EXIT

# The browser's libraries are built with the page, in the background below.
phase setup bash scripts/setup.sh --test --no-web-libs

JOBS=${JOBS:-$(nproc)}
ASAN=detect_leaks=1:abort_on_error=1
UBSAN=print_stacktrace=1:halt_on_error=1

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

# The Debug trees keep line tables only: the sanitizers' reports still name
# file and line, and compiling and linking take a good deal less.
LINES_ONLY=(-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)

# One build directory, configured and built warning-free.
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DVELIMO_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# The Release build's tree: its tests play the browser page built here, once.
RELEASE=build/release-tests
# The page, then the simulation for node in the same objects (wasm_sim_equal).
web_page() {
  export VELIMO_WEB_OUT="$PWD/$RELEASE/web" VELIMO_WEB_WORK="$PWD/$RELEASE/web-obj" JOBS
  bash scripts/web.sh
  bash scripts/web.sh --node
}

# What the arm64 tests run, built once; their tests then only run it. (None
# of them may build in that tree meanwhile: the sanitizer tests wait for it.)
arm64_build() {
  local status=0
  bash scripts/cross-arm64.sh --build || status=$?
  [ "$status" = 0 ] || [ "$status" = 77 ]  # 77: no cross tools, the tests skip too
}

# The optimised build the players get, with the benchmarks (built, not run):
# what the optimiser and the allocator change (inlining, float code, reused
# addresses) must not change a result.
release_build() {
  build "$RELEASE" -DCMAKE_BUILD_TYPE=Release -DVELIMO_BENCH=ON
}

# Fuzz targets, when clang is there: the whole game with coverage for them.
FUZZ=build/fuzz
fuzz_names=()
if command -v clang++ >/dev/null 2>&1 && ls fuzz/*.cpp >/dev/null 2>&1; then
  for src in fuzz/*.cpp; do fuzz_names+=("$(basename "$src" .cpp)"); done
fi
fuzz_build() {
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELIMO_WERROR=ON \
    -DVELIMO_SANITIZE=ON -DVELIMO_FUZZ=ON -DVELIMO_TESTS=OFF -DVELIMO_BENCH=OFF "${LINES_ONLY[@]}" \
    >/dev/null
  cmake --build "$FUZZ" -j "$JOBS" --target "${fuzz_names[@]}"
}

background web-page web_page
background arm64-build arm64_build
background release-build release_build
[ ${#fuzz_names[@]} = 0 ] || background fuzz-build fuzz_build

# Under AddressSanitizer and UBSan. (The browser page's test runs once, in
# the Release build.)
phase sanitizer-build build build/ci -DCMAKE_BUILD_TYPE=Debug -DVELIMO_SANITIZE=ON \
  -DVELIMO_WEB_TEST=OFF -DVELIMO_BENCH=OFF "${LINES_ONLY[@]}"
await arm64-build
ASAN_OPTIONS=$ASAN UBSAN_OPTIONS=$UBSAN \
  phase sanitizer-tests ctest --test-dir build/ci --output-on-failure -j "$JOBS" --timeout 300

await release-build
await web-page
phase release-tests ctest --test-dir "$RELEASE" --output-on-failure -j "$JOBS" --timeout 300

# A replay recorded in either build verifies in the other to the same line.
ASAN_OPTIONS=$ASAN UBSAN_OPTIONS=$UBSAN \
  phase replay-equality bash scripts/replay-equality.sh build/ci/velimo-sim "$RELEASE/velimo-sim"

[ ${#fuzz_names[@]} = 0 ] && exit 0
await fuzz-build
# JOBS targets at a time, with nothing beside them: each run is bounded by
# time, not by work.
fuzz_one() {
  "$FUZZ/$1" -max_total_time="${VELIMO_FUZZ_SECONDS:-30}" -rss_limit_mb=2048 >"$FUZZ/$1.log" 2>&1 ||
    {
      tail -40 "$FUZZ/$1.log"
      echo "fuzz $1: FAILED"
      return 1
    }
  echo "fuzz $1: $(grep -Eo 'Done [0-9]+ runs' "$FUZZ/$1.log" | tail -1)"
}
fuzz_all() {
  local running=0 failed=0 name
  for name in "${fuzz_names[@]}"; do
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
