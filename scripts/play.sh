#!/usr/bin/env bash
# Installs what is missing, builds the game and its loopback server, starts
# the server (unless one already listens) and then the game.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELIMO_TESTS=OFF -DVELIMO_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target velimo velimo-server

# The game's built-in "serverBaseUrl" (content/settings.json).
HOST=127.0.0.1
PORT=8787

# The server's database sits with the game's stored settings.
if [ -n "${VELIMO_DATA_DIR:-}" ]; then
    DATA="$VELIMO_DATA_DIR"
elif [ -n "${XDG_DATA_HOME:-}" ]; then
    DATA="$XDG_DATA_HOME/velimo"
else
    DATA="$HOME/.local/share/velimo"
fi

listening() {
    (exec 3<>"/dev/tcp/$HOST/$PORT") 2>/dev/null
}

SERVER_PID=""
stop_server() {
    if [ -n "$SERVER_PID" ]; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
        SERVER_PID=""
    fi
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if listening; then
    echo "play: a server already listens on $HOST:$PORT; using it"
else
    mkdir -p "$DATA"
    "$BUILD/velimo-server" --port "$PORT" --db "$DATA/velimo-server.db" \
        >/dev/null 2>>"$DATA/velimo-server.log" &
    SERVER_PID=$!
    for _ in $(seq 50); do
        listening && break
        if ! kill -0 "$SERVER_PID" 2>/dev/null; then
            echo "play: velimo-server did not start (see $DATA/velimo-server.log); playing offline" >&2
            SERVER_PID=""
            break
        fi
        sleep 0.1
    done
fi

# Not exec: the trap stops the server when the game exits.
"$BUILD/velimo" "$@"
