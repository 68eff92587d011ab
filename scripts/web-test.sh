#!/usr/bin/env bash
# The browser build's test (CTest runs it from the desktop build):
# builds the page (scripts/web.sh, incremental), serves it with this build's
# velimo-server --web-root, and plays it in headless Chromium at a phone's
# size (tests/web/browser_check.py): the seeded headless summary must equal
# this build's desktop one, a tap and a swipe must move the runner, and the
# coins must survive a reload.
#   web-test.sh BUILD_DIR [SHOTS_DIR [LANG]]
# LANG (e.g. tr-TR) is the browser's language; the game must take it.
# Exits 77 (skipped) when emscripten, Chromium or python3-websocket is missing
# (scripts/setup.sh --test installs them).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:?usage: web-test.sh BUILD_DIR [SHOTS_DIR [LANG]]}" && pwd)"
shots="${2:-}"
lang="${3:-}"
py=/usr/bin/python3  # Debian's, which has python3-websocket

missing=()
command -v emcc >/dev/null || missing+=(emscripten)
command -v chromium >/dev/null || missing+=(chromium)
"$py" -c "import websocket" 2>/dev/null || missing+=(python3-websocket)
if [ ${#missing[@]} -gt 0 ]; then
  echo "web test skipped: ${missing[*]} not installed (bash scripts/setup.sh --test installs them)"
  exit 77
fi

start=$(date +%s)
# The page of this build directory, built from this checkout.
export VELIMO_WEB_OUT="$build/web" VELIMO_WEB_WORK="$build/web-obj"
if ! JOBS="${JOBS:-4}" bash "$root/scripts/web.sh" >"$build/web-build.log" 2>&1; then
  tail -n 60 "$build/web-build.log"
  echo "web test: the browser build failed"
  exit 1
fi
built=$(date +%s)
echo "web test: page built in $((built - start)) s ($(cat "$VELIMO_WEB_OUT"/*.gz | wc -c) bytes compressed)"

expect="$("$build/velimo" --headless --autoplay --seconds 60 --seed 3)"
data="$(mktemp -d)"
log="$data/server.log"
"$build/velimo-server" --port 0 --db "$data/server.db" --web-root "$VELIMO_WEB_OUT" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$data"' EXIT
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")"
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  cat "$log"
  echo "web test: the server did not start"
  exit 1
fi

args=(--url "http://127.0.0.1:$port/play/" --expect "$expect")
[ -n "$shots" ] && mkdir -p "$shots" && args+=(--shots "$shots" --figures "$shots/figures${lang:+-$lang}.json")
[ -n "$lang" ] && args+=(--lang "$lang")
"$py" "$root/tests/web/browser_check.py" "${args[@]}"
status=$?
echo "web test: $(($(date +%s) - built)) s in the browser"
exit $status
