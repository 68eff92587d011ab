#!/usr/bin/env bash
# Fails on an include line that breaks the layer order:
#   - engine/ never includes game/, server/ or protocol/;
#   - an engine folder includes only the engine folders below it (the same
#     order as engine/CMakeLists.txt; core includes no other engine folder);
#   - the protocol library includes nothing of the engine, the game or the server;
#   - the server includes no game header;
#   - a game folder includes only the game folders below it (the floors of
#     game/CMakeLists.txt), so no two game folders include each other.
# Usage: scripts/check-layers.sh [source root]
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

# What each engine folder may include besides itself.
declare -A allowed=(
  [core]=""
  [physics]="core"
  [anim]="core"
  [tween]="core"
  [input]="core"
  [audio]="core"
  [platform]="core"
  [ui]="core input tween"
  [render]="core ui"
  [app]="core physics anim tween input audio platform ui render"
)

# The game's floors, bottom first: a folder may include itself and those before it.
game_floors=(profile missions rewards online track run frontend store screens art scenes app)

status=0
fail() {
  echo "check-layers: $1: includes $2 ($3)"
  status=1
}

# file<TAB>included path, for every quoted include under the given folders.
includes() {
  grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' --include='*.h' --include='*.cpp' \
    "$@" 2>/dev/null | sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*"/\t/; s/"$//'
}

while IFS=$'\t' read -r file inc; do
  from=${file#*/}
  from=${from%%/*}
  case "$inc" in
    game/* | server/* | protocol/*) fail "$file" "$inc" "the engine knows nothing above it" ;;
    engine/*)
      to=${inc#*/}
      to=${to%%/*}
      [[ "$to" == "$from" ]] && continue
      if [[ -z "${allowed[$from]+x}" ]]; then
        fail "$file" "$inc" "engine/$from is not in the layer table"
      elif [[ " ${allowed[$from]} " != *" $to "* ]]; then
        fail "$file" "$inc" "engine/$from may include only: ${allowed[$from]:-nothing}"
      fi
      ;;
  esac
done < <(includes engine)

while IFS=$'\t' read -r file inc; do
  case "$inc" in
    engine/* | game/* | server/*) fail "$file" "$inc" "the protocol stands alone" ;;
  esac
done < <(includes protocol)

while IFS=$'\t' read -r file inc; do
  case "$inc" in
    game/*) fail "$file" "$inc" "the server shares only the protocol with the game" ;;
  esac
done < <(includes server)

floor_of() {
  local i
  for i in "${!game_floors[@]}"; do
    [[ "${game_floors[$i]}" == "$1" ]] && echo "$i" && return
  done
  echo -1
}

while IFS=$'\t' read -r file inc; do
  from=${file#game/}
  [[ "$from" == */* ]] || continue  # game/main.cpp stands above every floor
  from=${from%%/*}
  case "$inc" in
    game/*/*)
      to=${inc#game/}
      to=${to%%/*}
      [[ "$to" == "$from" ]] && continue
      f=$(floor_of "$from")
      t=$(floor_of "$to")
      if ((f < 0)); then
        fail "$file" "$inc" "game/$from is not in the floor table"
      elif ((t < 0 || t > f)); then
        below="${game_floors[*]:0:f}"
        fail "$file" "$inc" "game/$from may include only the floors below it: ${below:-none}"
      fi
      ;;
  esac
done < <(includes game)

[[ $status == 0 ]] && echo "check-layers: the include lines keep the layer order"
exit $status
