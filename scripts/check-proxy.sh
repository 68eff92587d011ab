#!/usr/bin/env bash
# Runs the documented nginx configuration (docs/nginx/velimo.conf) in front of
# a velimo-server on loopback, with a self-signed certificate and unprivileged
# ports, and checks what passes: nginx -t, the rules, a login, a picture, the
# pages, the health check, and what is refused. Skips (exit 0) when nginx or
# openssl is not installed (scripts/setup.sh --test installs nginx).
#
#   scripts/check-proxy.sh BUILD_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/rel}" && pwd)
NGINX=$(command -v nginx || ls /usr/sbin/nginx 2>/dev/null || true)
if [ -z "$NGINX" ] || ! command -v openssl >/dev/null || ! command -v curl >/dev/null; then
  echo "check-proxy: skipped (nginx, openssl or curl is not installed)"
  exit 0
fi

WORK=$(mktemp -d /tmp/velimo-proxy-XXXXXX)
SERVER_PID=""
cleanup() {
  [ -f "$WORK/nginx.pid" ] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null || true
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Free loopback ports for the server and the proxy's two listeners.
read -r P_SERVER P_HTTP P_HTTPS < <(python3 -c '
import socket
s=[socket.socket() for _ in range(3)]
for x in s: x.bind(("127.0.0.1",0))
print(*[x.getsockname()[1] for x in s])')

"$BUILD/velimo-server" --db :memory: --port "$P_SERVER" --trusted-proxy 127.0.0.1 \
  --public-url https://game.example.org >"$WORK/server.out" 2>"$WORK/server.err" &
SERVER_PID=$!
for _ in $(seq 100); do grep -q listening "$WORK/server.out" 2>/dev/null && break; sleep 0.1; done

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=game.example.org \
  -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>/dev/null
# The documented file, with this run's ports, certificate and upstream only.
sed -e "s#/etc/ssl/velimo/fullchain.pem#$WORK/cert.pem#" \
    -e "s#/etc/ssl/velimo/privkey.pem#$WORK/key.pem#" \
    -e "s#127.0.0.1:8787#127.0.0.1:$P_SERVER#" \
    -e "s#listen 443 ssl http2;#listen 127.0.0.1:$P_HTTPS ssl http2;#" \
    -e "s#listen 80;#listen 127.0.0.1:$P_HTTP;#" \
    -e "/listen \[::\]/d" \
    "$ROOT/docs/nginx/velimo.conf" >"$WORK/velimo.conf"
cat >"$WORK/nginx.conf" <<EOF
pid $WORK/nginx.pid;
error_log $WORK/error.log;
worker_processes 1;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $WORK/body;
  proxy_temp_path $WORK/proxy;
  include $WORK/velimo.conf;
}
EOF
"$NGINX" -t -q -p "$WORK" -c "$WORK/nginx.conf" 2>"$WORK/t.err" || { cat "$WORK/t.err"; exit 1; }
"$NGINX" -p "$WORK" -c "$WORK/nginx.conf" 2>/dev/null
for _ in $(seq 50); do [ -s "$WORK/nginx.pid" ] && break; sleep 0.1; done

fails=0
expect() {  # STATUS METHOD PATH [curl arguments...]
  local want=$1 method=$2 path=$3
  shift 3
  local got
  got=$(curl -sk -o /dev/null -w '%{http_code}' -X "$method" \
    --resolve "game.example.org:$P_HTTPS:127.0.0.1" "https://game.example.org:$P_HTTPS$path" "$@")
  if [ "$got" != "$want" ]; then
    echo "check-proxy: $method $path answered $got, wanted $want"
    fails=$((fails + 1))
  fi
}
expect 200 GET /game/quorRules3.php
expect 400 POST /game/login.php --data 'data=not-a-message'  # reached the server
expect 200 GET /img/offer_ad.png
expect 200 GET '/game/privacy.php?lang=tr'
expect 200 GET /healthz
expect 404 GET /etc/passwd
expect 403 DELETE /game/login.php
expect 413 POST /game/login.php --data "data=$(head -c 70000 /dev/zero | tr '\0' a)"
plain=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$P_HTTP/game/quorRules3.php")
[ "$plain" = 301 ] || { echo "check-proxy: plain HTTP answered $plain, wanted 301"; fails=$((fails + 1)); }
# The picture is the server's file, byte for byte.
curl -sk --resolve "game.example.org:$P_HTTPS:127.0.0.1" \
  "https://game.example.org:$P_HTTPS/img/offer_ad.png" -o "$WORK/got.png"
cmp -s "$WORK/got.png" "$ROOT/server/img/offer_ad.png" ||
  { echo "check-proxy: /img/offer_ad.png differs from the server's"; fails=$((fails + 1)); }
if [ "$fails" -ne 0 ]; then
  echo "check-proxy: $fails check(s) failed"
  exit 1
fi
echo "check-proxy: the documented nginx configuration passes every check"
