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
if ! [[ "$base" =~ ^https://[A-Za-z0-9.-]+(/[^[:space:]]*)?$ ]]; then
  echo "usage: bash scripts/release.sh https://HOST/PATH  (where the files of dist/ will be served)" >&2
  exit 2
fi
base="${base%/}"
build="${SORTWELL_RELEASE_BUILD_DIR:-build-release}"

SORTWELL_BUILD_DIR="$build" bash scripts/test.sh
version="$(cat "$build/version.txt")"
setup="SortwellSetup_${version}.exe"
portable="Sortwell_${version}_portable.zip"

rm -rf dist
mkdir -p dist
cp "$build/dist/$setup" "$build/dist/$portable" dist/
cp installer/release-notes.txt dist/release-notes.txt
(cd dist && sha256sum "$setup" "$portable" > SHA256SUMS)
digest="$(cd dist && sha256sum "$setup" | cut -d' ' -f1)"
# Written to a temporary name and renamed, so a half-written document is never served.
cat > dist/latest.part <<DOC
latestVersion=$version
downloadUrlInstaller=$base/$setup
downloadUrlPortable=$base/$portable
releaseNotesUrl=$base/release-notes.txt
sha256=$digest
DOC
mv dist/latest.part dist/latest
echo "Release $version in dist/:"
ls -l dist
