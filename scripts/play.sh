#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELIMO_TESTS=OFF -DVELIMO_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target velimo

exec "$BUILD/velimo" "$@"
