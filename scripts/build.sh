#!/usr/bin/env bash
# Configures and builds Sortwell into a build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
# Configure when there is no build yet or when the options differ from the last configure (extra
# arguments are CMake options, e.g. -DSORTWELL_UPDATE_HOST=...): a changed option must not be
# silently ignored by an existing build folder.
options=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release "$@")
stamp="$build/.configure-options"
wanted=$(printf '%s\n' "${options[@]}")
if [ ! -f "$build/Makefile" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  cmake -S . -B "$build" "${options[@]}" >/dev/null
  printf '%s' "$wanted" > "$stamp"
fi
# One compiler job per core, but no more than the free memory holds (a test file with GoogleTest
# takes about 400 MB): several builds at once on one machine must slow down, not be killed.
jobs="${SORTWELL_BUILD_JOBS:-$(nproc)}"
avail_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
if [ "${avail_kb:-0}" -gt 0 ]; then
  by_memory=$(( avail_kb / 450000 ))
  [ "$by_memory" -lt 1 ] && by_memory=1
  [ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
fi
cmake --build "$build" --parallel "$jobs" -- --no-print-directory
