// Decoding a picture file into the 127 x 63 picture that the window shows.
#pragma once

#include <string>

#include "tavorin.h"

namespace tavorin::cli {

enum class Resample { Box, Nearest };

// Sides and areas past these are refused before any pixel is decoded.
inline constexpr unsigned long kMaxSide = 65535;
inline constexpr unsigned long long kMaxPixels = 250'000'000ULL;

struct LoadOutcome {
    bool ok = false;
    std::string error;    // one line, when !ok
    std::string warning;  // one line, when the decoder recovered from a fault
};

// Sets the decoder's resource limits; call once before the first load.
void initDecoder(const char* argv0);

// A 127 x 63 picture is used pixel for pixel; any other size is resampled to
// 127 x 63. Transparency is composed onto white; only the first frame of an
// animated or multi-page file is read.
LoadOutcome loadPicture(const std::string& path, Resample resample, Picture& picture);

}  // namespace tavorin::cli
