#!/usr/bin/env bash
# Renders the application icon from icon.svg into the PNG, ICO and ICNS files
# that the window, the Windows resources and the installers use. The outputs
# are committed; run this again after changing icon.svg.
# Needs rsvg-convert (librsvg2-bin), ImageMagick's convert and png2icns (icnsutils).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg="$here/icon.svg"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() {  # size output
  rsvg-convert --width "$1" --height "$1" --format png --output "$2" "$svg"
}

render 32 "$here/32x32.png"
render 128 "$here/128x128.png"
render 256 "$here/128x128@2x.png"
render 256 "$here/256x256.png"  # the hicolor theme's 256 x 256 size on Linux

# Each size is drawn from the outline rather than scaled from a larger bitmap,
# so the small ones stay sharp.
ico_parts=()
for size in 16 24 32 48 64 256; do
  render "$size" "$work/ico-$size.png"
  ico_parts+=("$work/ico-$size.png")
done
convert "${ico_parts[@]}" "$here/icon.ico"

icns_parts=()
for size in 16 32 48 128 256 512; do
  render "$size" "$work/icns-$size.png"
  icns_parts+=("$work/icns-$size.png")
done
png2icns "$here/icon.icns" "${icns_parts[@]}" >/dev/null

# Strip the time stamps that rsvg-convert and ImageMagick write, so re-running
# the script on an unchanged icon.svg leaves the committed files unchanged.
for png in "$here/32x32.png" "$here/128x128.png" "$here/128x128@2x.png" "$here/256x256.png"; do
  convert "$png" -define png:exclude-chunks=date,time "$png"
done
