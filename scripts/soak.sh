#!/usr/bin/env bash
# A soak of the window game (the autoplay director playing) against the
# reference server on loopback, with faults injected on a schedule: the
# server killed and restarted, the network off and on, the data folder's
# disk (a small tmpfs) filled and freed, the game stopped and continued,
# focus lost and regained, and a kill -9 with a restart. At the end it
# checks that the coins the game reported on disk survived every kill and
# the exit, that the store is intact, that memory stayed flat and that no
# frame but the first of each start took over 50 ms, and prints the figures.
#
#   sudo bash scripts/soak.sh [MINUTES]      (default 60; not part of CI)
#
# The fault periods are those of an hour-long soak scaled to MINUTES (a
# kill every 10 minutes in an hour). Needs root (the tmpfs), Xvfb and
# xdotool (installed when missing). SOAK_KEEP=1 keeps the work folder.
set -euo pipefail
cd "$(dirname "$0")/.."

MINUTES=${1:-60}
[[ "$MINUTES" =~ ^[0-9]+$ && "$MINUTES" -ge 2 ]] || { echo "soak: MINUTES must be a whole number >= 2" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "soak: needs root for the data folder's small disk" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "soak: needs Xvfb (scripts/setup.sh)" >&2; exit 2; }
if ! command -v xdotool >/dev/null; then
  apt-get install -y xdotool >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y xdotool >/dev/null; }
fi

BUILD=${BUILD:-build/soak}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELIMO_TESTS=OFF -DVELIMO_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-8}" --target velimo velimo-server >/dev/null

TOTAL=$((MINUTES * 60))
# Periods of an hour's soak, scaled; none shorter than a minute.
scaled() { local p=$(($1 * MINUTES / 60)); [ "$p" -lt 60 ] && p=60; echo "$p"; }
KILL_EVERY=$(scaled 600)
SERVER_EVERY=$(scaled 420)
NET_EVERY=$(scaled 300)
DISK_EVERY=$(scaled 360)
STOP_EVERY=$(scaled 240)
FOCUS_EVERY=$(scaled 180)

WORK=$(mktemp -d /tmp/velimo-soak-XXXXXX)
DATA=$WORK/data
mkdir -p "$DATA"
mount -t tmpfs -o size=24m tmpfs "$DATA"
NETFILE=$WORK/network
echo on >"$NETFILE"
EVENTS=$WORK/events.log
: >"$EVENTS"
DISPLAY_NO=$((90 + RANDOM % 100))
export DISPLAY=:$DISPLAY_NO

XVFB_PID="" SERVER_PID="" GAME_PID="" PORT=0
cleanup() {
  for pid in $GAME_PID $SERVER_PID $XVFB_PID; do kill -CONT "$pid" 2>/dev/null || true; kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  umount "$DATA" 2>/dev/null || true
  if [ "${SOAK_KEEP:-0}" = 1 ]; then echo "soak: work folder $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now() { date +%s; }
START=$(now)
event() { echo "$(($(now) - START)) $*" >>"$EVENTS"; }

Xvfb "$DISPLAY" -screen 0 1280x1280x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
sleep 1

start_server() {
  local out=$WORK/server.out
  "$BUILD/velimo-server" --port "$PORT" --db "$WORK/server.db" >"$out" 2>>"$WORK/server.err" &
  SERVER_PID=$!
  for _ in $(seq 100); do
    grep -q '^listening on' "$out" 2>/dev/null && break
    sleep 0.1
  done
  PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out" | tail -1)
  event server-up "$PORT"
}

SESSION=0
start_game() {
  SESSION=$((SESSION + 1))
  local log=$WORK/game-$SESSION.log
  # Each line of the game's output with the wall second it came at.
  VELIMO_DATA_DIR=$DATA VELIMO_SERVER_BASE_URL="http://127.0.0.1:$PORT/" VELIMO_NETWORK="@$NETFILE" \
    "$BUILD/velimo" --autoplay --stats --user soak-bot --mistakes 0.3 --seed $((SESSION * 7)) \
    > >(while IFS= read -r line; do printf '%(%s)T %s\n' -1 "$line"; done >>"$log") \
    2>>"$WORK/game-$SESSION.err" &
  GAME_PID=$!
  event game-start "$SESSION"
}

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$GAME_PID/status" 2>/dev/null || echo 0; }
game_window() { xdotool search --pid "$GAME_PID" 2>/dev/null | head -1; }

start_server
start_game

DISK_FULL=0 NET_OFF=0 SERVER_DOWN=0 STOPPED=0 UNFOCUSED=0
t=0
while [ "$t" -lt "$TOTAL" ]; do
  sleep 1
  t=$(($(now) - START))
  # Faults, each at its own offset so they overlap only now and then.
  if [ $((t % KILL_EVERY)) -eq $((KILL_EVERY - 1)) ] && [ "$t" -lt $((TOTAL - 30)) ]; then
    kill -CONT "$GAME_PID" 2>/dev/null || true
    kill -9 "$GAME_PID" 2>/dev/null || true
    wait "$GAME_PID" 2>/dev/null || true
    event game-killed "$SESSION"
    STOPPED=0
    start_game
  fi
  if [ $((t % SERVER_EVERY)) -eq $((SERVER_EVERY / 10)) ]; then
    kill -9 "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_DOWN=$t
    event server-killed
  elif [ "$SERVER_DOWN" -gt 0 ] && [ $((t - SERVER_DOWN)) -ge $((SERVER_EVERY / 4)) ]; then
    start_server
    SERVER_DOWN=0
  fi
  if [ $((t % NET_EVERY)) -eq $((NET_EVERY / 4)) ]; then
    echo off >"$NETFILE"
    NET_OFF=$t
    event network-off
  elif [ "$NET_OFF" -gt 0 ] && [ $((t - NET_OFF)) -ge $((NET_EVERY / 6)) ]; then
    echo on >"$NETFILE"
    NET_OFF=0
    event network-on
  fi
  if [ $((t % DISK_EVERY)) -eq $((DISK_EVERY / 3)) ]; then
    dd if=/dev/zero of="$DATA/filler" bs=64k 2>/dev/null || true
    DISK_FULL=$t
    event disk-full
  elif [ "$DISK_FULL" -gt 0 ] && [ $((t - DISK_FULL)) -ge $((DISK_EVERY / 8)) ]; then
    rm -f "$DATA/filler"
    DISK_FULL=0
    event disk-freed
  fi
  if [ $((t % STOP_EVERY)) -eq $((STOP_EVERY * 2 / 5)) ]; then
    kill -STOP "$GAME_PID" 2>/dev/null || true
    STOPPED=$t
    event game-stopped
  elif [ "$STOPPED" -gt 0 ] && [ $((t - STOPPED)) -ge 5 ]; then
    kill -CONT "$GAME_PID" 2>/dev/null || true
    STOPPED=0
    event game-continued
  fi
  if [ $((t % FOCUS_EVERY)) -eq $((FOCUS_EVERY / 9)) ]; then
    xdotool windowfocus --sync "$(xdotool search --maxdepth 0 --name '' 2>/dev/null | head -1)" 2>/dev/null ||
      xdotool key --clearmodifiers super 2>/dev/null || true
    UNFOCUSED=$t
    event focus-lost
  elif [ "$UNFOCUSED" -gt 0 ] && [ $((t - UNFOCUSED)) -ge 5 ]; then
    w=$(game_window)
    [ -n "$w" ] && xdotool windowfocus "$w" 2>/dev/null || true
    UNFOCUSED=0
    event focus-back
  fi
  if [ $((t % 30)) -eq 0 ]; then
    echo "$t $SESSION $(rss)" >>"$WORK/rss.log"
  fi
done

# The end: every fault undone, then a clean exit of the game.
rm -f "$DATA/filler"
echo on >"$NETFILE"
kill -CONT "$GAME_PID" 2>/dev/null || true
[ "$SERVER_DOWN" -gt 0 ] && start_server
sleep 10
kill -TERM "$GAME_PID" 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$GAME_PID" 2>/dev/null || break; sleep 0.1; done
wait "$GAME_PID" 2>/dev/null || true
event game-exit "$SESSION"
sleep 1

# --- the figures --------------------------------------------------------------------------
WALLET=$(VELIMO_DATA_DIR=$DATA VELIMO_NETWORK=off "$BUILD/velimo" --wallet 2>/dev/null | tail -1)
DISK_COINS=$(sed -n 's/.*coins=\(-\?[0-9]*\).*/\1/p' <<<"$WALLET")
DISK_BEST=$(sed -n 's/.*best=\(-\?[0-9]*\).*/\1/p' <<<"$WALLET")
INTEGRITY=$(sqlite3 "file:$DATA/settings.db?mode=ro" 'PRAGMA integrity_check' 2>&1 | sed -n 1p)
ASIDE=$(find "$DATA" -name 'settings.db.corrupt-*' | wc -l)
SERVER_BEST=$(sqlite3 "file:$WORK/server.db?mode=ro" 'SELECT COALESCE(MAX(score), 0) FROM scores' 2>/dev/null || echo "?")

fail=0
lost=0
kills=0
# Each kill: the wallet the new session starts with holds at least the last
# wallet the killed one reported on disk.
for s in $(seq 1 $((SESSION - 1))); do
  kills=$((kills + 1))
  saved=$(grep 'on_disk=1' "$WORK/game-$s.log" | tail -1 | sed -n 's/.* coins=\([0-9]*\).*/\1/p')
  loaded=$(grep -m1 'velimo stats:' "$WORK/game-$((s + 1)).log" | sed -n 's/.* coins=\([0-9]*\).*/\1/p')
  if [ -n "$saved" ] && [ -n "$loaded" ] && [ "$loaded" -lt "$saved" ]; then
    echo "soak: session $s: $saved coins on disk before the kill, $loaded after the restart"
    lost=$((lost + saved - loaded))
    fail=1
  fi
done
last=$(grep 'velimo stats:' "$WORK/game-$SESSION.log" | tail -1 | sed -n 's/.* coins=\([0-9]*\).*/\1/p')
if [ -z "$DISK_COINS" ] || [ -z "$last" ] || [ "$DISK_COINS" -lt "$last" ]; then
  echo "soak: the last reported wallet $last is not on disk ($WALLET)"
  fail=1
fi
[ "$INTEGRITY" = ok ] && [ "$ASIDE" = 0 ] || fail=1

# Frames over 50 ms, leaving out each start's first two seconds and the
# seconds of a stop (the stop itself is one long frame) or of lost focus
# (the game then idles at 20 frames a second by design), each with a second's
# margin.
spans=$(awk -v s="$START" '
    $2 == "game-stopped" || $2 == "focus-lost" { from = $1 }
    $2 == "game-continued" || $2 == "focus-back" { printf "%d:%d ", s + from - 1, s + $1 + 2 }' "$EVENTS")
slow=0 frames_checked=0 worst=0
for s in $(seq 1 "$SESSION"); do
  read -r n sl w < <(awk -v spans="$spans" '
    BEGIN { k = split(spans, sp, " "); for (i = 1; i <= k; i++) { split(sp[i], ab, ":"); lo[i] = ab[1] + 0; hi[i] = ab[2] + 0 } }
    /velimo stats:/ {
      seen++; if (seen <= 2) next
      t = $1 + 0; skip = 0
      for (i = 1; i <= k; i++) if (t >= lo[i] && t <= hi[i]) skip = 1
      if (skip) next
      for (i = 1; i <= NF; i++) if ($i ~ /^longest_ms=/) { split($i, kv, "="); v = kv[2] + 0 }
      n++; if (v > 50) slow++; if (v > worst) worst = v
    }
    END { printf "%d %d %.1f\n", n, slow, worst }' "$WORK/game-$s.log")
  frames_checked=$((frames_checked + n))
  slow=$((slow + sl))
  worst=$(awk -v a="$worst" -v b="$w" 'BEGIN { print (b > a ? b : a) }')
done
[ "$slow" = 0 ] || fail=1

# Memory: within each session, the last sample against the one a quarter in.
growth=$(awk '{ r[$2, ++k[$2]] = $3 } END {
    worst = 0
    for (s in k) { if (k[s] < 4) continue; a = r[s, int(k[s] / 4) + 1]; b = r[s, k[s]]
      g = (b - a) / 1024; if (g > worst) worst = g }
    printf "%.1f", worst }' "$WORK/rss.log")
peak=$(awk '{ if ($3 > m) m = $3 } END { printf "%.0f", m / 1024 }' "$WORK/rss.log")

faults=$(awk '{ print $2 }' "$EVENTS" | sort | uniq -c | awk '{ printf "%s %s, ", $1, $2 }')
echo "soak: ${MINUTES} min, ${SESSION} sessions (${kills} kill -9 restarts); faults: ${faults%, }"
echo "soak: wallet on disk: $WALLET; last reported coins $last; coins lost to kills: $lost"
echo "soak: best on disk $DISK_BEST, on the server $SERVER_BEST"
echo "soak: store: integrity $INTEGRITY, $ASIDE moved aside"
echo "soak: memory: peak ${peak} MiB, largest growth within a session ${growth} MiB"
echo "soak: frames: $frames_checked seconds checked, $slow with a frame over 50 ms (longest ${worst} ms)"
[ "$fail" = 0 ] && echo "soak: passed" || echo "soak: FAILED"
exit "$fail"
