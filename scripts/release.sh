#!/usr/bin/env bash
# Makes a release: builds in Release mode, runs every test, and writes into dist/
#   SortwellSetup_<version>.exe       the installer
#   Sortwell_<version>_portable.zip   the portable package
#   SHA256SUMS                        the digests of both, in sha256sum's format
#   release-notes.txt                 the notes shown in the update dialog (installer/release-notes.txt)
#   latest                            the release document the update check reads; serve it as
#                                     /Sortwell/releases/latest on the update host
# usage: bash scripts/release.sh [--unconfigured] [--check] https://HOST/PATH [-DNAME=value ...]
#   the address is where the files of dist/ will be served from (HTTPS, a host the program accepts);
#   -D values go to CMake's configuration of the release build (build-release/, kept between runs).
#
# The maker's identifiers (SORTWELL_WEBSITE_URL, SORTWELL_BITCOIN_ADDRESS, SORTWELL_ETHEREUM_ADDRESS,
# SORTWELL_KOFI_URL, SORTWELL_BUYMEACOFFEE_URL) and SORTWELL_UPDATE_HOST are empty by default. A
# release that leaves one empty, or keeps a stand-in of the example domains or the example addresses
# of the address-format standards, is refused before anything is built: such a program would hide
# its support buttons or never find an update. --unconfigured makes it anyway (what is empty stays
# hidden in the program; a stand-in value is never accepted). --check configures and checks only.
set -euo pipefail
cd "$(dirname "$0")/.."

unconfigured=0
check_only=0
base=""
cmake_args=()
for arg in "$@"; do
  case "$arg" in
    --unconfigured) unconfigured=1 ;;
    --check) check_only=1 ;;
    -D*) cmake_args+=("$arg") ;;
    *)
      if [ -n "$base" ]; then
        echo "release.sh: unexpected argument '$arg'" >&2
        exit 2
      fi
      base="$arg"
      ;;
  esac
done
if [ -z "$base" ]; then
  echo "usage: bash scripts/release.sh [--unconfigured] [--check] https://HOST/PATH [-DNAME=value ...]" >&2
  exit 2
fi
build="${SORTWELL_RELEASE_BUILD_DIR:-build-release}"

bash scripts/setup.sh >/dev/null
first=()
[ -f "$build/CMakeCache.txt" ] || first=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$build" ${first[@]+"${first[@]}"} -DCMAKE_BUILD_TYPE=Release ${cmake_args[@]+"${cmake_args[@]}"} \
  >/dev/null

# The value of a cache variable of the release build ("" when unset).
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n 1; }
# True for the values that belong to nobody: the reserved example domains and the example addresses
# printed in BIP-173 and EIP-55 (the defaults of earlier builds, still in old caches).
is_stand_in() {
  [[ "$1" =~ (^|[/.@])example\.(com|org|net)([/:]|$) ]] && return 0
  [[ "$1" =~ (^|[/.@])example([/:]|$) ]] && return 0  # the reserved .example domain
  [ "$1" = bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4 ] || [ "$1" = 0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed ]
}
unset_names=()
stand_ins=()
for name in SORTWELL_WEBSITE_URL SORTWELL_BITCOIN_ADDRESS SORTWELL_ETHEREUM_ADDRESS SORTWELL_KOFI_URL \
            SORTWELL_BUYMEACOFFEE_URL SORTWELL_UPDATE_HOST; do
  value="$(cached "$name")"
  if [ -z "$value" ]; then
    unset_names+=("$name")
  elif is_stand_in "$value"; then
    stand_ins+=("$name=$value")
  fi
done
if [ ${#stand_ins[@]} -gt 0 ]; then
  echo "release.sh: refusing a release with stand-in identifiers that belong to nobody:" >&2
  printf '  %s\n' "${stand_ins[@]}" >&2
  echo "set the maker's own values with -DNAME=value, or -DNAME= to leave one out (with --unconfigured)" >&2
  exit 2
fi
if [ ${#unset_names[@]} -gt 0 ]; then
  if [ "$unconfigured" -eq 0 ]; then
    echo "release.sh: refusing a release with unset identifiers (set them with -DNAME=value):" >&2
    printf '  %s\n' "${unset_names[@]}" >&2
    echo "--unconfigured makes the release anyway; the program then hides what depends on them" >&2
    exit 2
  fi
  echo "release.sh: --unconfigured: these stay unset, the program hides what depends on them:" >&2
  printf '  %s\n' "${unset_names[@]}" >&2
fi
if [ "$check_only" -eq 1 ]; then
  echo "release.sh: the identifiers of $build are fit for a release"
  exit 0
fi

SORTWELL_BUILD_DIR="$build" bash scripts/test.sh
version="$(cat "$build/version.txt")"
rm -rf dist
bash scripts/package.sh "$build/bin" dist "$version" "$base" >/dev/null
echo "Release $version in dist/ (serve them from $base; 'latest' as /Sortwell/releases/latest):"
ls -l dist
