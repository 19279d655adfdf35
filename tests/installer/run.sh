#!/usr/bin/env bash
# Runs the installer tests against this build's packages in a Wine prefix made fresh for the run, so
# they see what a new Windows user sees (and never disturb the prefix the other tests share).
# usage: tests/installer/run.sh BUILD_DIR
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"
version="$(cat "$build/version.txt")"
root="$build/wine-installer"
rm -rf "$root"
export SORTWELL_WINE_ROOT="$root"
bash "$repo/scripts/wine-server.sh" start "$build"
export SORTWELL_TEST_DIST="Z:$(printf '%s' "$build/dist" | tr '/' '\\')"
export SORTWELL_TEST_VERSION="$version"
export WINEDEBUG=-all
bash "$repo/scripts/wine-run.sh" "$build/bin/installer_tests.exe"
rc=$?
bash "$repo/scripts/wine-server.sh" stop "$build"
exit $rc
