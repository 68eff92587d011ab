#!/usr/bin/env bash
# Builds the game for the browser (WebAssembly, WebGL 2) into build/web/:
# index.html, velimo.js, velimo.wasm and velimo.data (the packed content/).
#
#   bash scripts/web.sh            install what is missing, build
#   bash scripts/web.sh --deps     only the packages and the third-party libraries
#   bash scripts/web.sh --node     the simulation's programs for node instead of
#                                  the page (velimo_sim_probe.js, velimo-sim.js),
#                                  in the objects' folder
#
# Everything comes from Debian: emscripten (its port cache is frozen, so the
# libraries are built here from Debian's source packages). The libraries are
# kept outside the clone, one folder per library and version, under
#   ${VELIMO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velimo-web}/<lib>-<version>
# and rebuilt only when that folder is missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="${VELIMO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velimo-web}"
OUT="${VELIMO_WEB_OUT:-$ROOT/build/web}"
WORK="${VELIMO_WEB_WORK:-$ROOT/build/web-obj}"
JOBS="${JOBS:-8}"

# emscripten's JavaScript tools need Debian's node modules (acorn), whichever
# node runs them.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# --- packages ------------------------------------------------------------------
need=()
for p in emscripten dpkg-dev xz-utils cmake ninja-build python3-websocket chromium libglm-dev nlohmann-json3-dev libgl-dev \
  fonts-dejavu-core fonts-manrope gzip; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
# apt-get source needs a deb-src entry: the machine's Debian entry, as source.
SRC_LIST=/etc/apt/sources.list.d/velimo-deb-src.sources
updated=0
if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The first deb822 paragraph whose URIs end in /debian (not -security).
  entry="$(awk 'BEGIN{RS=""} { n=split($0, L, "\n"); ok=0
      for (i=1;i<=n;i++) if (L[i] ~ /^URIs:.*\/debian\/?$/) ok=1
      if (ok) { print; exit } }' /etc/apt/sources.list.d/*.sources 2>/dev/null)"
  if [ -z "$entry" ]; then
    echo "web.sh: no Debian entry in /etc/apt/sources.list.d/*.sources to mirror as deb-src" >&2
    exit 1
  fi
  echo "adding a deb-src entry: $SRC_LIST"
  printf '%s\n' "$entry" | sed 's/^Types:.*/Types: deb-src/' | $SUDO tee "$SRC_LIST" >/dev/null
  $SUDO apt-get update -qq
  updated=1
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  [ $updated = 1 ] || $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# --- third-party libraries -------------------------------------------------------
# name:source-package:version (the version is the folder's key)
LIBS=(
  zlib:zlib:1.2.13
  libpng:libpng1.6:1.6.39
  freetype:freetype:2.12.1
  sdl2:libsdl2:2.26.5
  sdl2-image:libsdl2-image:2.6.3
  sdl2-ttf:libsdl2-ttf:2.20.1
  sqlite3:sqlite3:3.40.1
)
mkdir -p "$CACHE"
prefix() { # prefix NAME -> the install folder of that library
  local l
  for l in "${LIBS[@]}"; do
    IFS=: read -r n _ v <<<"$l"
    [ "$n" = "$1" ] && { echo "$CACHE/$n-$v"; return; }
  done
}
fetch() { # fetch SOURCE-PACKAGE VERSION -> prints the unpacked source folder
  local pkg=$1 ver=$2 dir="$CACHE/src/$1"
  if [ ! -d "$dir" ] || ! ls -d "$dir"/*/ >/dev/null 2>&1; then
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq --download-only "$pkg=$(apt-cache showsrc "$pkg" |
      awk '/^Version:/{print $2; exit}')" >/dev/null 2>&1 || apt-get source -qq --download-only "$pkg" >/dev/null)
    (cd "$dir" && dpkg-source -x --no-check ./*.dsc src >/dev/null)
  fi
  echo "$dir/src"
}
EMC_FLAGS="-O2 -ffp-contract=off"
build_lib() { # build_lib NAME SOURCE-PACKAGE VERSION
  local name=$1 pkg=$2 ver=$3 dest src b
  dest="$CACHE/$name-$ver"
  [ -f "$dest/.done" ] && return 0
  echo "web.sh: building $name $ver for the browser into $dest"
  src="$(fetch "$pkg" "$ver")"
  rm -rf "$dest"
  b="$CACHE/obj/$name-$ver"
  rm -rf "$b"
  local cm=(emcmake cmake -G Ninja -S "$src" -B "$b" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$dest" -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_C_FLAGS="$EMC_FLAGS" -DCMAKE_CXX_FLAGS="$EMC_FLAGS"
    -DCMAKE_PREFIX_PATH="$(prefix zlib);$(prefix libpng);$(prefix freetype);$(prefix sdl2)"
    -DCMAKE_FIND_ROOT_PATH="$(prefix zlib);$(prefix libpng);$(prefix freetype);$(prefix sdl2)")
  case $name in
    zlib)
      # Debian's tree lacks the Windows files its CMake list names: the C files alone.
      mkdir -p "$b" "$dest/include" "$dest/lib"
      local f
      for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
        inflate inftrees trees uncompr zutil; do
        emcc $EMC_FLAGS -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$src/$f.c" -o "$b/$f.o"
      done
      emar rcs "$dest/lib/libz.a" "$b"/*.o
      cp "$src/zlib.h" "$src/zconf.h" "$dest/include/"
      touch "$dest/.done"
      rm -rf "$b"
      return 0 ;;
    libpng)
      "${cm[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DPNG_TOOLS=OFF -DZLIB_ROOT="$(prefix zlib)" -DZLIB_LIBRARY="$(prefix zlib)/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$(prefix zlib)/include" >/dev/null ;;
    freetype)
      # The zlib above, not freetype's own copy (their symbols would clash).
      "${cm[@]}" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$(prefix zlib)/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$(prefix zlib)/include" -DHAVE_UNISTD_H=1 -DHAVE_FCNTL_H=1 >/dev/null ;;
    sdl2)
      "${cm[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >/dev/null ;;
    sdl2-image)
      "${cm[@]}" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
        -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=ON \
        -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF \
        -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_BMP=ON -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF \
        -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF \
        -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF \
        -DSDL2_DIR="$(prefix sdl2)/lib/cmake/SDL2" -DPNG_PNG_INCLUDE_DIR="$(prefix libpng)/include" \
        -DPNG_LIBRARY="$(prefix libpng)/lib/libpng16.a" -DZLIB_LIBRARY="$(prefix zlib)/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$(prefix zlib)/include" >/dev/null ;;
    sdl2-ttf)
      "${cm[@]}" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_HARFBUZZ=OFF \
        -DSDL2_DIR="$(prefix sdl2)/lib/cmake/SDL2" \
        -DFREETYPE_INCLUDE_DIRS="$(prefix freetype)/include/freetype2" \
        -DFREETYPE_LIBRARY="$(prefix freetype)/lib/libfreetype.a" >/dev/null ;;
    sqlite3)
      # The amalgamation is made by the source tree's configure (tclsh); build
      # it natively, then compile the one file for the browser.
      mkdir -p "$b" "$dest/include" "$dest/lib"
      if [ ! -f "$b/sqlite3.c" ]; then
        (cd "$b" && "$src/configure" >/dev/null && make -j"$JOBS" sqlite3.c >/dev/null)
      fi
      # No threads; exclusive locking, so a WAL needs no shared-memory file.
      emcc $EMC_FLAGS -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 \
        -DSQLITE_DEFAULT_LOCKING_MODE=1 \
        -c "$b/sqlite3.c" -o "$b/sqlite3.o"
      emar rcs "$dest/lib/libsqlite3.a" "$b/sqlite3.o"
      cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$dest/include/"
      touch "$dest/.done"
      rm -rf "$b"
      return 0 ;;
  esac
  if ! cmake --build "$b" -j"$JOBS" >"$b.log" 2>&1; then
    tail -n 40 "$b.log" >&2
    exit 1
  fi
  rm -f "$b.log"
  cmake --install "$b" >/dev/null
  touch "$dest/.done"
  rm -rf "$b"
}
for l in "${LIBS[@]}"; do
  IFS=: read -r n p v <<<"$l"
  build_lib "$n" "$p" "$v"
done
[ "${1:-}" = "--deps" ] && exit 0

# --- the game ----------------------------------------------------------------------
prefixes=""
for l in "${LIBS[@]}"; do
  IFS=: read -r n _ v <<<"$l"
  prefixes="$prefixes;$CACHE/$n-$v"
done
if [ ! -f "$WORK/build.ninja" ]; then
  emcmake cmake -G Ninja -S "$ROOT" -B "$WORK" -DCMAKE_BUILD_TYPE=Release \
    -DVELIMO_WERROR=ON -DVELIMO_TESTS=OFF -DVELIMO_BENCH=OFF \
    -DVELIMO_WEB_PREFIXES="${prefixes#;}" -DVELIMO_WEB_OUT="$OUT" >/dev/null
fi
if [ "${1:-}" = "--node" ]; then
  cmake --build "$WORK" -j"$JOBS" --target velimo_sim_probe velimo-sim
  exit 0
fi
cmake --build "$WORK" -j"$JOBS" --target velimo_web
# Precompressed beside each file: the server sends NAME.gz to browsers that take gzip.
for f in index.html velimo.js velimo.wasm velimo.data; do
  if [ ! -f "$OUT/$f.gz" ] || [ "$OUT/$f" -nt "$OUT/$f.gz" ]; then
    gzip -9 -n -c "$OUT/$f" >"$OUT/$f.gz.tmp" && mv "$OUT/$f.gz.tmp" "$OUT/$f.gz"
  fi
done
echo "web.sh: built $OUT ($(cat "$OUT"/*.gz | wc -c) bytes compressed)"
