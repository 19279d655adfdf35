#!/usr/bin/env bash
# Renders the program's pictures from their SVG sources in art/ at exactly the sizes the windows
# show them (so GDI+ draws them 1:1 and they stay sharp), into src/images/ and src/icons/. The PNGs
# are committed; run this again after changing a source. Needs rsvg-convert (librsvg2-bin, installed
# by scripts/setup.sh). The QR codes are not made here: the build draws them from the configured
# addresses (scripts/make-qr.py).
set -euo pipefail
cd "$(dirname "$0")/.."

render() {  # source size target
  rsvg-convert -w "$2" -h "$2" "art/$1" -o "$3"
}

render grumbo-logo.svg 112 src/images/logo_grumbo.png
render grumbo-happy.svg 24 src/images/grumbo_happy.png
render grumbo-sad.svg 24 src/images/grumbo_sad.png
render grumbo-birthday.svg 26 src/images/grumbo_birthday.png
render mark-btc.svg 22 src/images/logo_btc.png
render mark-eth.svg 22 src/images/logo_eth.png
render mark-kofi.svg 22 src/images/logo_kofi.png
render mark-buycoffee.svg 22 src/images/logo_buycoffee.png
render clipboard.svg 20 src/icons/clipboard.png
echo "pictures written to src/images/ and src/icons/"
