#!/bin/sh
# Draws examples/sample.bmp, the bundled 127 x 63 picture: an orange sun, green
# hills and a blue house on white, so that it shows all three colours.
set -eu
out=${1:-"$(dirname "$0")/../examples/sample.bmp"}
gm convert -size 127x63 xc:white +antialias \
  -fill '#ff8c1a' -draw 'circle 104,14 104,5' \
  -stroke '#ff8c1a' -draw 'line 104,1 104,2' -draw 'line 91,14 92,14' -draw 'line 116,14 117,14' \
  -draw 'line 95,5 96,6' -draw 'line 113,5 112,6' -draw 'line 95,23 96,22' -draw 'line 113,23 112,22' \
  -stroke none -fill '#1e7828' -draw 'ellipse 30,70 60,22 0,360' -draw 'ellipse 100,72 55,26 0,360' \
  -fill '#102a80' -draw 'polygon 18,30 38,14 58,30' -draw 'rectangle 22,30 54,52' \
  -fill white -draw 'rectangle 27,35 33,41' -draw 'rectangle 43,35 49,41' \
  -fill '#ff8c1a' -draw 'rectangle 36,42 41,52' \
  -fill '#102a80' -draw 'rectangle 47,17 51,25' \
  -type TrueColor "BMP3:$out"
