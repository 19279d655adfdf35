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
# The release an upgrade starts from: this build's files, but a sortwell.exe whose bytes differ (a
# few bytes appended past its end, which Windows never loads) and a document this one does not ship.
older="$root/older-bin"
mkdir -p "$older" || exit 1
cp -r "$build/bin/sortwell.exe" "$build/bin/languages" "$build/bin/docs" "$build/bin/src" "$older/" || exit 1
printf 'an older build' >>"$older/sortwell.exe"
printf 'a guide the new version no longer ships' >"$older/docs/retired.txt"
older_version=0.9
bash "$repo/scripts/package.sh" "$older" "$root/older-dist" "$older_version" >/dev/null || exit 1
windows() { printf 'Z:%s' "$1" | tr '/' '\\'; }
export SORTWELL_WINE_ROOT="$root"
bash "$repo/scripts/wine-server.sh" start "$build"
export SORTWELL_TEST_PORTABLE="$(windows "$portable")"
export SORTWELL_TEST_DIST="$(windows "$build/dist")"
export SORTWELL_TEST_VERSION="$version"
export SORTWELL_TEST_PROGRAM="$(windows "$build/bin/sortwell.exe")"
export SORTWELL_TEST_OLDER_SETUP="$(windows "$root/older-dist/SortwellSetup_${older_version}.exe")"
export SORTWELL_TEST_OLDER_VERSION="$older_version"
export WINEDEBUG=-all
bash "$repo/scripts/wine-run.sh" "$build/bin/installer_tests.exe"
rc=$?
bash "$repo/scripts/wine-server.sh" stop "$build"
exit $rc
