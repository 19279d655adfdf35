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
# The portable zip as a user unpacks it; Python's zipfile must read every entry of it.
portable="$root/portable"
python3 - "$build/dist/Sortwell_${version}_portable.zip" "$portable" <<'PY' || exit 1
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        sys.exit("portable zip: damaged entry " + bad)
    z.extractall(sys.argv[2])
PY
export SORTWELL_WINE_ROOT="$root"
bash "$repo/scripts/wine-server.sh" start "$build"
export SORTWELL_TEST_PORTABLE="Z:$(printf '%s' "$portable" | tr '/' '\\')"
export SORTWELL_TEST_DIST="Z:$(printf '%s' "$build/dist" | tr '/' '\\')"
export SORTWELL_TEST_VERSION="$version"
export WINEDEBUG=-all
bash "$repo/scripts/wine-run.sh" "$build/bin/installer_tests.exe"
rc=$?
bash "$repo/scripts/wine-server.sh" stop "$build"
exit $rc
