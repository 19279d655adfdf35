#!/usr/bin/env bash
# start|stop the wineserver of a build folder's isolated prefix. Starting it once before the tests
# makes each test process cost milliseconds instead of seconds.
set -u
build="$(cd "${2:-build}" && pwd)"
root="${SORTWELL_WINE_ROOT:-$build/wine}"
mkdir -p "$root/prefix" "$root/home" "$root/xdg-data"
export WINEPREFIX="$root/prefix" HOME="$root/home" XDG_DATA_HOME="$root/xdg-data"
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d" WINEDEBUG=-all WINEARCH=win64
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
