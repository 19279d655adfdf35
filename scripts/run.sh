#!/usr/bin/env bash
# Installs what is missing, builds, and starts Sortwell under Wine (inside Xvfb when there is no
# display). Arguments go to sortwell.exe, for example --minimized.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${SORTWELL_BUILD_DIR:-build}"
bash scripts/setup.sh
bash scripts/build.sh "$build"
# The program's own prefix keeps its data folder between runs: build/wine-app/prefix/drive_c/users/...
export SORTWELL_WINE_ROOT="$PWD/$build/wine-app"
if [ -n "${DISPLAY:-}" ]; then
  exec scripts/wine-run.sh "$build/bin/sortwell.exe" "$@"
else
  exec xvfb-run -a -s "-screen 0 1280x1024x24" scripts/wine-run.sh "$build/bin/sortwell.exe" "$@"
fi
