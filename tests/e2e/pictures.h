// Test pictures and the BMP files that carry them, written here so that each
// file layout (bit depth, palette, compression, row order) is exactly the one
// a case names.
#pragma once

#include <string>
#include <vector>

#include "harness.h"
#include "tavorin/tavorin.h"

namespace e2e {

enum class BmpLayout {
    Rgb24,     // 24 bits a pixel, rows bottom-up: the common file
    Rgb32,     // 32 bits a pixel (the fourth byte unused)
    Palette8,  // 8-bit colour table
    Rle8,      // 8-bit colour table, run-length encoded
    TopDown24  // 24 bits, rows top-down (negative height)
};

// The bytes of a BMP file (40-byte header) holding the image.
std::string bmpFile(const Image& image, BmpLayout layout);
void writeBmp(const Image& image, BmpLayout layout, const fs::path& path);

Image toImage(const tavorin::Picture& picture);
tavorin::Picture toPicture(const Image& image);  // image must be 127 x 63

// Every colour at the edges of the classification rules (the limit 135/136,
// ties between channels, the preview's own colours, black and white), in runs
// of several cells and in single cells.
tavorin::Picture edgeColoursPicture();
// Shapes in a few flat colours (at most 256, so that a palette holds them).
tavorin::Picture shapesPicture();
// Four flat quadrants of the given size, for pictures the loader must scale.
Image quadrants(int width, int height);
inline constexpr tavorin::Rgb kQuadrantColours[4] = {{200, 40, 40}, {30, 160, 60}, {20, 40, 200}, {60, 60, 60}};

// A 127 x 63 picture file read with the image library.
tavorin::Picture readPicture(const fs::path& path);

}  // namespace e2e
