#!/usr/bin/env bash
# The simulation built with emscripten and run by node plays every seeded run
# as this build's does (scripts/sim-equality.sh), and a replay recorded by
# either velimo-sim verifies on the other (scripts/replay-equality.sh).
# Builds in the browser build's objects' folder (scripts/web.sh --node,
# incremental, on its libraries' cache).
#   wasm-sim-test.sh BUILD_DIR
# Exits 77 (skipped) when emscripten or node is missing (scripts/setup.sh
# --test installs them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:?usage: wasm-sim-test.sh BUILD_DIR}" && pwd)"

missing=()
command -v emcc >/dev/null || missing+=(emscripten)
command -v node >/dev/null || missing+=(nodejs)
if [ ${#missing[@]} -gt 0 ]; then
  echo "wasm sim test skipped: ${missing[*]} not installed (bash scripts/setup.sh --test installs them)"
  exit 77
fi

work="$build/web-obj"
if ! VELIMO_WEB_WORK="$work" VELIMO_WEB_OUT="$build/web" JOBS="${JOBS:-2}" \
  bash "$root/scripts/web.sh" --node >"$build/wasm-sim-build.log" 2>&1; then
  tail -n 60 "$build/wasm-sim-build.log"
  echo "wasm sim test: the build failed"
  exit 1
fi
# This node fetches the module with its own fetch, which reads no files.
runner=(node --no-experimental-fetch)
node --no-experimental-fetch -e 0 2>/dev/null || runner=(node)  # an older node has no fetch
export VELIMO_CONTENT_DIR="$root/content"
failed=0
bash "$root/scripts/sim-equality.sh" "$build/velimo_sim_probe" "$work/velimo_sim_probe.js" \
  "${runner[@]}" || failed=1
bash "$root/scripts/replay-equality.sh" "$build/velimo-sim" "$work/velimo-sim.js" "${runner[@]}" ||
  failed=1
exit $failed
