#!/usr/bin/env bash
# Builds the portable targets for 64-bit ARM Linux and runs their tests under
# qemu (the cipher: known-answer vectors and libmcrypt on every implementation,
# the NEON byte shuffles and the ARMv8 AES instructions included).
#   --install  installs the cross tools (Debian's g++-aarch64-linux-gnu,
#              qemu-user, the :arm64 gtest) and unpacks libmcrypt:arm64
#   --test     builds and runs the tests; exits 77 (skipped) without the tools
#   --sim HOST_PROBE HOST_SIM
#              builds velimo_sim_probe and velimo-sim and holds their lines
#              under qemu to the host's: scripts/sim-equality.sh, and
#              scripts/replay-equality.sh (the runs recorded on either verify
#              on the other); exits 77 without the tools
#   --build    only builds what --test and --sim run (scripts/test.sh builds
#              it beside its other builds); exits 77 without the tools
#   (none)     --install, then --test
# Environment: VELIMO_ARM64_BUILD (build folder, default build/arm64), JOBS.
#
# To add a target: append it to TARGETS and its test command to TESTS (run
# with the emulator in front), and add the target to cmake/VelimoCross.cmake.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VELIMO_ARM64_BUILD:-$ROOT/build/arm64}"
JOBS="${JOBS:-2}"
# Unpacked :arm64 packages that must not be installed (see install_tools).
EXTRA="${VELIMO_ARM64_EXTRA:-${XDG_CACHE_HOME:-$HOME/.cache}/velimo/arm64-extra}"
QEMU=(qemu-aarch64 -L /usr/aarch64-linux-gnu -cpu max)
# Unpacked, not installed: "packages:a file they bring" (relative to EXTRA).
UNPACKED=(
  "libmcrypt-dev:arm64 libmcrypt4:arm64:usr/include/mcrypt.h"
  "libsqlite3-dev:arm64 libsqlite3-0:arm64:usr/lib/aarch64-linux-gnu/libsqlite3.a"
)

TARGETS=(velimo_cipher_tests)
TESTS=("$BUILD/velimo_cipher_tests --gtest_brief=1")

install_tools() {
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
  fi
  local want=(g++-aarch64-linux-gnu qemu-user libgtest-dev:arm64) missing=()
  for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  local unpacked=1 u
  for u in "${UNPACKED[@]}"; do [ -e "$EXTRA/${u##*:}" ] || unpacked=0; done
  if [ ${#missing[@]} -gt 0 ] || [ $unpacked = 0 ]; then
    $sudo apt-get update -qq
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  # libmcrypt-dev is not co-installable across architectures: installing the
  # :arm64 one removes the machine's own; libsqlite3-dev:arm64 would upgrade
  # the machine's own libraries in lockstep. Both are only unpacked.
  local pkgs=() names tmp
  for u in "${UNPACKED[@]}"; do
    [ -e "$EXTRA/${u##*:}" ] && continue
    read -ra names <<<"${u%:*}"
    pkgs+=("${names[@]}")
  done
  if [ ${#pkgs[@]} -gt 0 ]; then
    tmp="$(mktemp -d)"
    chmod a+rwx "$tmp"  # apt fetches as its own user
    (cd "$tmp" && apt-get download -qq "${pkgs[@]}")
    mkdir -p "$EXTRA"
    for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" "$EXTRA"; done
    rm -rf "$tmp"
  fi
}

have_tools() {
  command -v aarch64-linux-gnu-g++ >/dev/null && command -v qemu-aarch64 >/dev/null &&
    [ -e /usr/lib/aarch64-linux-gnu/libgtest.a ] || return 1
  local u
  for u in "${UNPACKED[@]}"; do [ -e "$EXTRA/${u##*:}" ] || return 1; done
}

configure() {
  if ! have_tools; then
    echo "SKIPPED: the arm64 cross tools are missing (run scripts/cross-arm64.sh --install," \
         "or scripts/setup.sh --test)"
    exit 77
  fi
  export VELIMO_ARM64_EXTRA="$EXTRA"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELIMO_CROSS=ON \
    -DVELIMO_WERROR=ON -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" >/dev/null
}

build_and_test() {
  configure
  cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}"
  # libmcrypt's own shared library comes from the unpacked package.
  export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu
  export LD_LIBRARY_PATH="$EXTRA/usr/lib/aarch64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  local failed=0 out
  for t in "${TESTS[@]}"; do
    echo "arm64: $t"
    # shellcheck disable=SC2086 # a command line with its arguments
    out=$(QEMU_SET_ENV="LD_LIBRARY_PATH=$EXTRA/usr/lib/aarch64-linux-gnu" "${QEMU[@]}" $t 2>&1) || failed=1
    echo "$out"
    # The emulated processor (-cpu max) has NEON and the AES instructions: a
    # skipped implementation here is a detection fault, not a missing feature.
    if grep -q '^\[  SKIPPED \]' <<<"$out"; then
      echo "arm64: tests were skipped on a processor that has every feature"
      failed=1
    fi
  done
  return $failed
}

build_only() {
  configure
  cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}" velimo_sim_probe velimo-sim
}

# sim_equality HOST_PROBE HOST_SIM
sim_equality() {
  local probe=$1 sim=$2
  configure
  cmake --build "$BUILD" -j "$JOBS" --target velimo_sim_probe velimo-sim
  local failed=0
  bash "$ROOT/scripts/sim-equality.sh" "$probe" "$BUILD/velimo_sim_probe" "${QEMU[@]}" || failed=1
  bash "$ROOT/scripts/replay-equality.sh" "$sim" "$BUILD/velimo-sim" "${QEMU[@]}" || failed=1
  return $failed
}

case "${1:-}" in
  --install) install_tools ;;
  --test) build_and_test ;;
  --sim) sim_equality "${2:?usage: $0 --sim HOST_PROBE HOST_SIM}" "${3:?usage: $0 --sim HOST_PROBE HOST_SIM}" ;;
  --build) build_only ;;
  "") install_tools && build_and_test ;;
  *) echo "usage: $0 [--install|--test|--sim HOST_PROBE HOST_SIM|--build]" >&2; exit 2 ;;
esac
