#!/usr/bin/env bash
# Draws the window's pictures into this folder with ImageMagick. The PNGs are kept in
# the repository; run this again only to change how they look.
#
# The lamps are 80x80 on a pure white ground that the window leaves transparent, so no
# pixel of the lamp itself may be pure white: the highlight stops just short of it, and
# the disc is drawn without anti-aliasing so that no pale fringe lies around it.
set -euo pipefail
cd "$(dirname "$0")"

lamp() {  # name, rim colour, body colour, light colour, highlight colour
  convert -size 80x80 xc:white \
    +antialias -fill "$2" -draw "circle 40,40 40,3" \
    \( -size 100x100 radial-gradient:"$4"-"$3" \) -geometry -18-20 \
    \( -size 80x80 xc:black -fill white -draw "circle 40,40 40,8" \) \
    -compose over -composite \
    -fill "$5" -draw "ellipse 31,26 10,6 0,360" \
    -depth 8 -type TrueColor -define png:color-type=2 -strip "$1"
}

lamp lamp_green.png "#0B5E1C" "#17A534" "#5ED877" "#F2FFF4"
lamp lamp_red.png "#6E0E0E" "#C8201E" "#F2625C" "#FFF2F2"

# The application icon: a device with its identity label, on a blue tile. It is drawn
# on a 64-pixel grid scaled to each size, so every size is drawn sharp rather than resized:
# the window's own icon and the desktop menu's icons in the hicolor theme's sizes.
icon() {  # size, file
  local s="scale $(awk "BEGIN { print $1 / 64 }")"
  s="$s,${s#scale }"
  convert -size "$1x$1" xc:none \
    -fill "#1F5FA8" -draw "$s roundrectangle 2,2 61,61 12,12" \
    -fill "#E9EEF5" -draw "$s roundrectangle 17,8 46,55 5,5" \
    -fill "#1F5FA8" -draw "$s rectangle 21,13 42,38" \
    -fill "#39C05A" -draw "$s circle 31.5,47 31.5,43" \
    -fill "#E9EEF5" -draw "$s rectangle 23,17 24,34 rectangle 27,17 27,34 rectangle 30,17 32,34 rectangle 35,17 35,34 rectangle 38,17 40,34" \
    -depth 8 -strip "$2"
}

icon 64 quendrix.png
for size in 16 24 32 48 64 128 256; do
  mkdir -p "icons/${size}x${size}"
  icon "$size" "icons/${size}x${size}/quendrix.png"
done
