#!/usr/bin/env bash
# Makes the quick-guide PDFs docs/quick-guide-en.pdf and docs/quick-guide-de.pdf from their HTML
# sources in guide/ with weasyprint (Debian's `weasyprint`, installed by scripts/setup.sh). The PDFs
# are committed, so a build never needs weasyprint; run this after changing a source.
#
#   bash scripts/make-guide.sh            uses the pictures in guide/pictures/
#   bash scripts/make-guide.sh --shots    first takes new pictures of the program with
#                                         scripts/screenshots.sh (English and German)
#   bash scripts/make-guide.sh --pages D  also writes every page as a PNG into D, to look at
set -euo pipefail
cd "$(dirname "$0")/.."

shots=0
pages=""
while [ $# -gt 0 ]; do
  case "$1" in
    --shots) shots=1 ;;
    --pages) pages="$2"; shift ;;
    *) echo "usage: $0 [--shots] [--pages outdir]" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/setup.sh >/dev/null

if [ "$shots" = 1 ]; then
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  bash scripts/screenshots.sh "$tmp"
  for lang in en de; do
    for tab in rules settings log; do
      cp "$tmp/$tab-$lang.png" "guide/pictures/$tab-$lang.png"
    done
  done
fi

mkdir -p docs
for lang in en de; do
  weasyprint "guide/quick-guide-$lang.html" "docs/quick-guide-$lang.pdf" 2> >(grep -v '^WARNING: Ignored' >&2 || true)
  echo "docs/quick-guide-$lang.pdf"
  if [ -n "$pages" ]; then
    mkdir -p "$pages"
    pdftoppm -r 60 -png "docs/quick-guide-$lang.pdf" "$pages/quick-guide-$lang"
  fi
done
