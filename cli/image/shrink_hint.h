// How small a JPEG may be decoded (scaled DCT, M/8 of its size) and still
// give every frame pixel enough decoded pixels to average.
#pragma once

#include "tavorin/tavorin.h"

namespace tavorin::cli {

// Decoded pixels each frame pixel averages, at least, each way: fewer, and
// the Box resampling would keep or drop thin lines whole, as at 127 x 63.
inline constexpr unsigned long kSamplesPerCell = 4;

// A size in the file's stored layout; 0 x 0: decode whole.
struct DecodeSize {
    unsigned long width = 0, height = 0;
    friend bool operator==(const DecodeSize&, const DecodeSize&) = default;
};

// The least size each way at which a picture stored as width x height may
// be decoded, given how it is fitted once turned upright (turned: its EXIF
// orientation swaps the sides) so that the part of it the frame shows still
// has kSamplesPerCell decoded pixels a frame pixel across and down. 0 x 0
// for a picture smaller than that, which the decoder would scale up.
DecodeSize shrinkHint(unsigned long width, unsigned long height, bool turned, Fit fit);

}  // namespace tavorin::cli
