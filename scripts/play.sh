#!/usr/bin/env bash
# Installs what is missing, builds the game and its loopback server, starts
# the server (unless a Velimo server already listens) and then the game.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

BUILD=build/release
mkdir -p "$BUILD"
LOG="$BUILD/play-build.log"

# One line that counts the build's steps; the whole log only when it fails.
progress() {
    local line
    while IFS= read -r line; do
        if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
            printf '\rplay: building %s/%s ' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
        fi
    done
}
build() {
    : >"$LOG"
    printf 'play: configuring'
    if cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELIMO_TESTS=OFF \
        -DVELIMO_BENCH=OFF >>"$LOG" 2>&1 &&
        cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target velimo velimo-server 2>&1 |
        tee -a "$LOG" | progress && [ "${PIPESTATUS[0]}" -eq 0 ]; then
        printf '\rplay: built (log: %s)\033[K\n' "$LOG"
    else
        printf '\rplay: the build failed; its log:\033[K\n' >&2
        cat "$LOG" >&2
        exit 1
    fi
}
build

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
    (exec 3<>"/dev/tcp/$HOST/$1") 2>/dev/null
}
# A Velimo server answers its update page with the game's name.
velimo_server() {
    curl -fsS --max-time 2 "http://$HOST:$1/update.html" 2>/dev/null | grep -q Velimo
}

SERVER_PID=""
SERVER_OUT=""
stop_server() {
    if [ -n "$SERVER_PID" ]; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
        SERVER_PID=""
    fi
    [ -z "$SERVER_OUT" ] || rm -f "$SERVER_OUT"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The first free port after the built-in one.
free_port() {
    local p
    for p in $(seq $((PORT + 1)) $((PORT + 100))); do
        listening "$p" || {
            echo "$p"
            return 0
        }
    done
    return 1
}

# Starts the server on port $1 and sets PORT to where it listens. The
# pictures the server's content names ({publicUrl}) point at that port.
start_server() {
    mkdir -p "$DATA"
    SERVER_OUT=$(mktemp)
    # On its default, --require-replay on: a best ranks once its run's replay re-played to it.
    "$BUILD/velimo-server" --port "$1" --db "$DATA/velimo-server.db" \
        --public-url "http://$HOST:$1" >"$SERVER_OUT" 2>>"$DATA/velimo-server.log" &
    SERVER_PID=$!
    for _ in $(seq 50); do
        if [[ $(cat "$SERVER_OUT") =~ listening\ on\ [0-9.]+:([0-9]+) ]]; then
            PORT=${BASH_REMATCH[1]}
            return 0
        fi
        if ! kill -0 "$SERVER_PID" 2>/dev/null; then
            echo "play: velimo-server did not start (see $DATA/velimo-server.log); playing offline" >&2
            SERVER_PID=""
            return 1
        fi
        sleep 0.1
    done
}

if ! listening "$PORT"; then
    start_server "$PORT" || true
elif velimo_server "$PORT"; then
    echo "play: a Velimo server already listens on $HOST:$PORT; using it"
else
    echo "play: $HOST:$PORT is taken by something else; starting the server on a free port"
    if FREE=$(free_port) && start_server "$FREE"; then
        echo "play: the server listens on $HOST:$PORT"
        export VELIMO_SERVER_BASE_URL="http://$HOST:$PORT/"
        export VELIMO_PRIVACY_PAGE_URL="http://$HOST:$PORT/"
    else
        echo "play: no free port for the server; playing offline" >&2
    fi
fi

# Not exec: the trap stops the server when the game exits.
"$BUILD/velimo" "$@"
