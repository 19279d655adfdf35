#!/usr/bin/env bash
# scripts/release.sh refuses a release whose maker's identifiers or update host are unset, unless
# told --unconfigured, and never takes a stand-in value that belongs to nobody. Runs its --check
# (configure and check only) in a release build folder of its own.
# usage: release_check.sh REPO WORK_DIR
set -uo pipefail
repo="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
export SORTWELL_RELEASE_BUILD_DIR="$work/build"
light=(-DSORTWELL_BUILD_TESTS=OFF -DSORTWELL_BUILD_BENCH=OFF)
names=(SORTWELL_WEBSITE_URL SORTWELL_BITCOIN_ADDRESS SORTWELL_ETHEREUM_ADDRESS SORTWELL_KOFI_URL
       SORTWELL_BUYMEACOFFEE_URL SORTWELL_UPDATE_HOST)
failed=0
expect() {  # what exit-code stderr-part args...
  local what="$1" code="$2" part="$3"
  shift 3
  bash "$repo/scripts/release.sh" --check "$@" "${light[@]}" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -ne "$code" ] || ! grep -qF -- "$part" "$work/err" "$work/out"; then
    echo "FAIL: $what: exit $got (expected $code), output without '$part':"
    cat "$work/out" "$work/err"
    failed=1
  else
    echo "ok: $what"
  fi
}

expect "a release without identifiers is refused" 2 "refusing a release with unset identifiers" \
  https://downloads.grumbosoft.test/sortwell/1.0
for name in "${names[@]}"; do
  grep -qF "  $name" "$work/err" || { echo "FAIL: $name not named"; failed=1; }
done
expect "--unconfigured makes it anyway" 0 "these stay unset" --unconfigured \
  https://downloads.grumbosoft.test/sortwell/1.0
real=(-DSORTWELL_WEBSITE_URL=https://www.grumbosoft.test/sortwell
      -DSORTWELL_BITCOIN_ADDRESS=bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3
      -DSORTWELL_ETHEREUM_ADDRESS=0xfb6916095ca1df60bb79ce92ce3ea74c37c5d359
      -DSORTWELL_KOFI_URL=https://ko-fi.test/grumbosoft -DSORTWELL_BUYMEACOFFEE_URL=https://coffee.test/grumbosoft
      -DSORTWELL_UPDATE_HOST=grumbosoft.test)
expect "every identifier set passes" 0 "fit for a release" https://downloads.grumbosoft.test/sortwell/1.0 "${real[@]}"
for stand_in in -DSORTWELL_WEBSITE_URL=https://www.example.com/sortwell -DSORTWELL_UPDATE_HOST=sortwell.example \
                -DSORTWELL_BITCOIN_ADDRESS=bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4; do
  expect "a stand-in is refused even --unconfigured: $stand_in" 2 "stand-in identifiers" --unconfigured \
    https://downloads.grumbosoft.test/sortwell/1.0 "${real[@]}" "$stand_in"
done
rm -rf "$work"
exit $failed
