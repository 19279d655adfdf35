#!/usr/bin/env bash
# Runs ctest in a build folder with that folder's wineserver kept up for the whole run.
set -uo pipefail
cd "$(dirname "$0")/.."
build="$1"; shift
bash scripts/wine-server.sh start "$build"
export SORTWELL_RETRY_SILENT_START=1
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@")
rc=$?
bash scripts/wine-server.sh stop "$build"
exit $rc
