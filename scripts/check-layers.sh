#!/usr/bin/env bash
# Fails on an include line that breaks the layer order:
#   - engine/ never includes game/, server/ or protocol/;
#   - an engine folder includes only the engine folders below it (the same
#     order as engine/CMakeLists.txt; core includes no other engine folder);
#   - the protocol library includes nothing of the engine, the game or the server;
#   - the server includes no game header;
#   - the game's model folders (missions, profile, online) include neither
#     screens/ nor run/.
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

while IFS=$'\t' read -r file inc; do
  case "$inc" in
    game/screens/* | game/run/*) fail "$file" "$inc" "models are listened to, they do not call screens or the run" ;;
  esac
done < <(includes game/missions game/profile game/online)

[[ $status == 0 ]] && echo "check-layers: the include lines keep the layer order"
exit $status
