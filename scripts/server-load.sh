#!/usr/bin/env bash
# A bounded loopback load test of velimo-server: N clients doing login, score
# and leaderboard for S seconds, first against SQLite, then against a
# throwaway PostgreSQL cluster (skipped when PostgreSQL is not installed).
# Prints latency, requests per second, errors and the server's memory at the
# start and the end. Not part of the test suite: it takes about 2*S seconds.
#
#   scripts/server-load.sh [CLIENTS [SECONDS]]
#
# VELIMO_LOAD_STORES="sqlite" (or "postgresql") runs one store only.
set -euo pipefail
cd "$(dirname "$0")/.."
CLIENTS=${1:-16}
SECONDS_=${2:-60}
BUILD=${VELIMO_LOAD_BUILD:-build/release}
STORES=${VELIMO_LOAD_STORES:-sqlite postgresql}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELIMO_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${VELIMO_JOBS:-4}" --target velimo-server server_load >/dev/null

WORK=$(mktemp -d /tmp/velimo-load-XXXXXX)
SERVER_PID=""
PG_CTL=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  [ -n "$PG_CTL" ] && $PG_CTL -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

rss() { awk '/^VmRSS/ {print $2 " kB"}' "/proc/$1/status"; }

# The limits stay on, set high: their bookkeeping is part of the load.
run_against() {
  local label=$1 db=$2
  "$BUILD/velimo-server" --db "$db" --port 0 --max-score-rate 0 --user-rate 1000000 \
      --peer-rate 100000000 --peer-connections 10000 >"$WORK/port" 2>/dev/null &
  SERVER_PID=$!
  for _ in $(seq 100); do grep -q listening "$WORK/port" 2>/dev/null && break; sleep 0.1; done
  local port
  port=$(sed 's/.*://' "$WORK/port")
  local before after result
  before=$(rss "$SERVER_PID")
  result=$("$BUILD/server_load" --port "$port" --clients "$CLIENTS" --seconds "$SECONDS_" || true)
  after=$(rss "$SERVER_PID")
  echo "$label: $result rss_start=$before rss_end=$after"
  kill "$SERVER_PID"
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}

case " $STORES " in *" sqlite "*) run_against sqlite "sqlite:$WORK/load.db" ;; esac
case " $STORES " in *" postgresql "*) ;; *) exit 0 ;; esac

BIN=""
if command -v initdb >/dev/null 2>&1; then
  BIN=$(dirname "$(readlink -f "$(command -v initdb)")")
else
  BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
fi
if [ -z "$BIN" ] || [ ! -x "$BIN/initdb" ]; then
  echo "postgresql: skipped (PostgreSQL is not installed)"
  exit 0
fi
AS=""
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$WORK"
  AS="runuser -u nobody --"
fi
$AS "$BIN/initdb" -D "$WORK/pg" -U velimo -A trust -E UTF8 --locale=C --no-sync >/dev/null
PG_CTL="$AS $BIN/pg_ctl -D $WORK/pg"
$PG_CTL -l "$WORK/pg.log" -w -o "-k $WORK -c listen_addresses='' -p 5432 -c max_connections=200" \
  start >/dev/null
run_against postgresql "postgresql:///postgres?host=$WORK&port=5432&user=velimo"
