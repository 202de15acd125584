// The picture as image viewers show it: turned upright by the EXIF
// orientation that cameras record (JPEG, TIFF, WebP, PNG's eXIf chunk), and
// a GIF's first frame placed on the logical screen it belongs to.
#pragma once

#include <Magick++.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "failure.h"
#include "image/decode_picture.h"
#include "tavorin/picture_format.h"

namespace tavorin::cli {

// The orientation 1..8 in an EXIF block (TIFF-structured, with or without
// the "Exif\0\0" header of a JPEG's segment); 0 when it gives none.
int exifOrientation(const std::uint8_t* data, std::size_t size);

// The orientation in a PNG file's eXIf chunk; 0 when it has none.
int pngExifOrientation(const std::uint8_t* data, std::size_t size);

// The orientation in a JPEG file's first EXIF segment (APP1) before its
// first scan, read from the bytes before it is decoded; 0 when it has none.
int jpegExifOrientation(const std::uint8_t* data, std::size_t size);

// Whether an orientation 1..8 swaps the picture's sides.
inline bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Turns a decoded picture upright: the orientation the library read (JPEG,
// TIFF), else the one in its EXIF profile (WebP), else a PNG's eXIf chunk
// from the file's bytes.
void applyOrientation(Magick::Image& image, const std::uint8_t* file, std::size_t size, const PictureFormat& format);

// A GIF frame smaller than its logical screen, or off its corner, is placed
// on a white screen of that size; the failure when the screen is larger
// than the converter reads.
std::optional<Failure> placeOnLogicalScreen(Magick::Image& image);

}  // namespace tavorin::cli
