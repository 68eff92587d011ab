#!/usr/bin/env bash
# A bounded loopback load test of velimo-server: for SQLite, then a throwaway
# PostgreSQL cluster (skipped when PostgreSQL is not installed), with one and
# with two server processes on the same database, N clients do login, score
# or leaderboard (the leaderboard over SEED ranked players) for S seconds
# each. Prints one line per run: requests per second, latency and errors,
# the servers' memory at the end and the machine's load average. Not part of the test suite: it takes
# about 2 * 2 * 3 * S seconds.
#
#   scripts/server-load.sh [CLIENTS [SECONDS [SEED]]]
#
# VELIMO_LOAD_STORES="sqlite" (or "postgresql") runs one store only;
# VELIMO_LOAD_MODES="leaderboard" one kind of request; VELIMO_LOAD_PROCESSES="1".
# VELIMO_LOAD_SERVER=PATH measures another velimo-server binary (an older
# build) with this script's client.
set -euo pipefail
cd "$(dirname "$0")/.."
CLIENTS=${1:-32}
SECONDS_=${2:-10}
SEED=${3:-10000}
BUILD=${VELIMO_LOAD_BUILD:-build/load}
STORES=${VELIMO_LOAD_STORES:-sqlite postgresql}
MODES=${VELIMO_LOAD_MODES:-login score leaderboard}
PROCESSES=${VELIMO_LOAD_PROCESSES:-1 2}

# Its own build folder: the client is built without the tests or the game's
# benchmarks, and never touches another build's configuration.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELIMO_TESTS=OFF \
  -DVELIMO_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "${VELIMO_JOBS:-4}" --target velimo-server server_load >/dev/null
SERVER=${VELIMO_LOAD_SERVER:-$BUILD/velimo-server}

mkdir -p "$BUILD/tmp"
WORK=$(mktemp -d "$(cd "$BUILD/tmp" && pwd)/load-XXXXXX")
PIDS=()
PG_CTL=""
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$PG_CTL" ] && $PG_CTL -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

rss() { awk '/^VmRSS/ {print $2 "kB"}' "/proc/$1/status"; }

# Starts a server on `db`; its port goes to PORT.
start_server() {
  local db=$1 n=$2
  # The limits stay on, set high: their bookkeeping is part of the load.
  "$SERVER" --db "$db" --port 0 --max-score-rate 0 --user-rate 1000000 \
    --peer-rate 100000000 --peer-connections 10000 >"$WORK/port$n" 2>/dev/null &
  PIDS+=($!)
  for _ in $(seq 100); do grep -q listening "$WORK/port$n" 2>/dev/null && break; sleep 0.1; done
  PORT=$(sed 's/.*://' "$WORK/port$n")
}

stop_servers() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  PIDS=()
}

# One store: a fresh database per process count, seeded once, then each mode.
run_store() {
  local label=$1 fresh=$2
  for procs in $PROCESSES; do
    local db
    db=$($fresh "$procs")
    start_server "$db" 1
    local ports=$PORT
    if [ "$procs" = 2 ]; then
      start_server "$db" 2
      ports="$ports,$PORT"
    fi
    "$BUILD/server_load" --port "${ports%%,*}" --clients 8 --seconds 1 --mode login \
      --seed-scores "$SEED" >/dev/null || true
    for mode in $MODES; do
      local result
      result=$("$BUILD/server_load" --port "$ports" --clients "$CLIENTS" --seconds "$SECONDS_" \
        --mode "$mode" || true)
      local mem=""
      for pid in "${PIDS[@]}"; do mem="$mem $(rss "$pid")"; done
      # The machine's load beside each figure: a shared machine moves them.
      echo "$label processes=$procs mode=$mode $result rss_end=${mem# }" \
        "load1=$(cut -d' ' -f1 /proc/loadavg)"
    done
    stop_servers
  done
}

sqlite_db() { rm -f "$WORK/load$1.db"*; echo "sqlite:$WORK/load$1.db"; }
case " $STORES " in *" sqlite "*) run_store sqlite sqlite_db ;; esac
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
$PG_CTL -l "$WORK/pg.log" -w -o "-k $WORK -c listen_addresses='' -p 5432 -c max_connections=300" \
  start >/dev/null
PSQL="$AS $BIN/psql -h $WORK -p 5432 -U velimo -q"
postgres_db() {
  $PSQL -d postgres -c "DROP DATABASE IF EXISTS load$1" -c "CREATE DATABASE load$1" >/dev/null
  echo "postgresql:///load$1?host=$WORK&port=5432&user=velimo"
}
run_store postgresql postgres_db
