#!/usr/bin/env bash
# Installs the Debian packages the project needs. Safe to run again: it only
# asks apt for what is missing.
#   --test  also what only the tests use (Chromium, which draws the server's
#           leaderboard page and plays the browser build; emscripten and what
#           scripts/web.sh needs; about 600 MB, so playing does without it; and
#           the arm64 cross compiler and qemu, scripts/cross-arm64.sh)
#   --no-web-libs  (after --test) leaves the browser's libraries to
#           scripts/web.sh, which builds what is missing before the page
#           (scripts/test.sh builds them beside its other builds)
set -euo pipefail

TEST=0
WEB_LIBS=1
for arg in "$@"; do
  case $arg in
    --test) TEST=1 ;;
    --no-web-libs) WEB_LIBS=0 ;;
    *) echo "usage: $0 [--test [--no-web-libs]]" >&2; exit 2 ;;
  esac
done

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev fonts-dejavu-core fonts-manrope
  libglm-dev libopenal-dev nlohmann-json3-dev libcurl4-openssl-dev
  libsqlite3-dev libcpp-httplib-dev libpq-dev postgresql libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libmcrypt-dev
  libbullet-dev
  xvfb xauth libgl1-mesa-dri imagemagick
)
if [ "$TEST" = 1 ]; then
  # nginx: the documented reverse proxy configuration is run in a test.
  PACKAGES+=(chromium emscripten python3-websocket dpkg-dev libgl-dev gzip nginx-light lld)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$TEST" = 1 ]; then
  bash "$(dirname "$0")/cross-arm64.sh" --install
  # The browser build's libraries, from Debian's source packages, into a cache
  # outside the clone (built once per version; a no-op when they are there).
  if [ "$WEB_LIBS" = 1 ]; then bash "$(dirname "$0")/web.sh" --deps; fi
fi
