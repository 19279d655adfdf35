#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine (with Xvfb for the windows).
# Exits non-zero when anything fails. Extra arguments go to ctest (for example -R Queue).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${SORTWELL_BUILD_DIR:-build}"
bash scripts/setup.sh
bash scripts/build.sh "$build"
# Window tests always get their own virtual screen, so they never pop up on a real desktop.
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash scripts/ctest-wine.sh "$build" "$@"
