#!/usr/bin/env bash
# Makes a release: builds in Release mode, runs every test, and writes into dist/
#   SortwellSetup_<version>.exe       the installer
#   Sortwell_<version>_portable.zip   the portable package
#   SHA256SUMS                        the digests of both, in sha256sum's format
#   release-notes.txt                 the notes shown in the update dialog (installer/release-notes.txt)
#   latest                            the release document the update check reads; serve it as
#                                     /Sortwell/releases/latest on the update host
# usage: bash scripts/release.sh https://downloads.example.com/sortwell/1.0
#   the address is where the files of dist/ will be served from (HTTPS, a host the program accepts)
set -euo pipefail
cd "$(dirname "$0")/.."
base="${1:-}"
if [ -z "$base" ]; then
  echo "usage: bash scripts/release.sh https://HOST/PATH  (where the files of dist/ will be served)" >&2
  exit 2
fi
build="${SORTWELL_RELEASE_BUILD_DIR:-build-release}"

SORTWELL_BUILD_DIR="$build" bash scripts/test.sh
version="$(cat "$build/version.txt")"
rm -rf dist
bash scripts/package.sh "$build/bin" dist "$version" "$base" >/dev/null
echo "Release $version in dist/ (serve them from $base; 'latest' as /Sortwell/releases/latest):"
ls -l dist
