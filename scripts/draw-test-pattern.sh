#!/bin/sh
# Draws examples/test-pattern.bmp, the 127 x 63 picture for checking picture
# records on a calculator: a one-cell blue frame on the screen's edges, and
# three regions, blue, green and orange, each with its letter (B, G, O) left
# blank inside it. Pure colours of the preview, so that Colour mode gives
# exactly these cells; converted with --placement screen, pixel (x, y) is
# cell (x + 1, y + 1).
set -eu
out=${1:-"$(dirname "$0")/../examples/test-pattern.bmp"}
awk 'BEGIN {
  # 5 x 7 letters, drawn 5 cells to a dot.
  font["B", 0] = "####."; font["G", 0] = ".###."; font["O", 0] = ".###."
  font["B", 1] = "#...#"; font["G", 1] = "#...#"; font["O", 1] = "#...#"
  font["B", 2] = "#...#"; font["G", 2] = "#...."; font["O", 2] = "#...#"
  font["B", 3] = "####."; font["G", 3] = "#.###"; font["O", 3] = "#...#"
  font["B", 4] = "#...#"; font["G", 4] = "#...#"; font["O", 4] = "#...#"
  font["B", 5] = "#...#"; font["G", 5] = "#...#"; font["O", 5] = "#...#"
  font["B", 6] = "####."; font["G", 6] = ".###."; font["O", 6] = ".###."
  colour["blank"] = "255 255 255"; colour["blue"] = "0 64 128"
  colour["green"] = "0 128 0";     colour["orange"] = "255 128 64"
  # The regions, in cells: columns first..first + 36, rows 3..61.
  split("B G O", letter, " "); split("blue green orange", ink, " "); split("3 46 89", first, " ")
  print "P3"; print "127 63"; print "255"
  for (y = 1; y <= 63; y++) {
    line = ""
    for (x = 1; x <= 127; x++) {
      c = "blank"
      if (x == 1 || x == 127 || y == 1 || y == 63) c = "blue"
      for (r = 1; r <= 3; r++) {
        if (x < first[r] || x > first[r] + 36 || y < 3 || y > 61) continue
        c = ink[r]
        # The letter, 25 x 35 cells, centred: 6 cells in from the sides, 12 down.
        lx = x - first[r] - 6; ly = y - 3 - 12
        if (lx >= 0 && lx < 25 && ly >= 0 && ly < 35 &&
            substr(font[letter[r], int(ly / 5)], int(lx / 5) + 1, 1) == "#") c = "blank"
      }
      line = line (x > 1 ? " " : "") colour[c]
    }
    print line
  }
}' | gm convert ppm:- -type TrueColor "BMP3:$out"
