#!/usr/bin/env bash
# start|stop the wineserver of a build folder's isolated prefix. Starting it once before the tests
# makes each test process cost milliseconds instead of seconds.
set -u
build="$(cd "${2:-build}" && pwd)"
root="${SORTWELL_WINE_ROOT:-$build/wine}"
. "$(dirname "$0")/wine-env.sh"
sortwell_wine_env "$root"
case "${1:-}" in
  start)
    wineserver -p </dev/null >/dev/null 2>&1
    wine wineboot </dev/null >/dev/null 2>&1
    wineserver -p </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *) echo "usage: $0 start|stop [build-folder]" >&2; exit 2 ;;
esac
