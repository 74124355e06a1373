#!/bin/sh
# Renders the PNG sizes of the icons from their SVGs (run after editing an SVG; the PNGs are
# kept in the tree so that the build needs no SVG renderer). Needs rsvg-convert (librsvg2-bin).
set -e
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  mkdir -p "$size"
  for icon in ledconf camdemo; do
    rsvg-convert -w "$size" -h "$size" "$icon.svg" -o "$size/$icon.png"
  done
done
