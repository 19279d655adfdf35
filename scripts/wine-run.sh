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
. "$(dirname "$0")/wine-env.sh"
sortwell_wine_env "$root"
if [ -n "${SORTWELL_RETRY_SILENT_START:-}" ]; then
  # Under heavy parallel load a wine process now and then ends at once, with a failure code and
  # without a single byte of output, before the program has run. The test runner sets this so such a
  # start is tried again; a program that runs and fails, or prints anything, is never repeated.
  for attempt in 1 2 3; do
    out="$(mktemp)"
    started=$(date +%s%N)
    wine "$@" >"$out" 2>&1
    rc=$?
    elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
    if [ "$rc" -ne 0 ] && [ ! -s "$out" ] && [ "$elapsed" -lt 500 ] && [ "$attempt" -lt 3 ]; then
      echo "wine-run.sh: wine ended with code $rc after $elapsed ms without output; starting it again" >&2
      rm -f "$out"
      continue
    fi
    cat "$out"
    rm -f "$out"
    exit "$rc"
  done
fi
exec wine "$@"
