#!/usr/bin/env bash
# Runs a Windows program under Wine with an environment isolated inside the build folder, so that
# no run ever touches ~/.wine or the user's real trash and desktop folders.
# SORTWELL_WINE_ROOT picks the folder; by default it is "wine" beside the current build folder.
set -u
root="${SORTWELL_WINE_ROOT:-}"
if [ -z "$root" ]; then
  # ctest runs tests from inside the build tree: walk up to the folder holding CMakeCache.txt.
  dir="$PWD"
  while [ "$dir" != "/" ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir="$(dirname "$dir")"; done
  [ -f "$dir/CMakeCache.txt" ] || dir="$PWD"
  root="$dir/wine"
fi
mkdir -p "$root/prefix" "$root/home" "$root/xdg-data"
export WINEPREFIX="$root/prefix"
export HOME="$root/home"
export XDG_DATA_HOME="$root/xdg-data"
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
export WINEDEBUG=-all
export WINEARCH=win64
exec wine "$@"
