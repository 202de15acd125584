// Decoding a picture file into the 127 x 63 picture that the window shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "screen.h"
#include "tavorin.h"

namespace tavorin::cli {

enum class Resample { Box, Nearest };

// Sides and areas past these are refused from the header, before any pixel
// is decoded.
inline constexpr unsigned long kMaxSide = 65535;
inline constexpr unsigned long long kMaxPixels = 250'000'000ULL;

// Files past this size are refused unread: the whole file is held in memory.
inline constexpr std::uint64_t kMaxFileBytes = 256ULL << 20;

// The most heap the decoder may take for one picture (its pixel cache and
// buffers). Past it the picture is refused; it never spills to disk.
inline constexpr std::uint64_t kMaxDecoderMemory = 1ULL << 30;

struct LoadOutcome {
    bool ok = false;
    std::string error;    // one line, when !ok
    std::string warning;  // one line, when the decoder recovered from a fault
    PixelArea content = kWholePicture;  // where the picture lies in the frame
};

// Sets the decoder's resource limits; call once before the first load.
void initDecoder(const char* argv0);

// A 127 x 63 picture is used pixel for pixel; any other size is fitted into
// 127 x 63 by `fit`, in one resampling. Transparency is composed onto white;
// only the first frame of an animated or multi-page file is read.
LoadOutcome loadPicture(const std::string& path, Resample resample, Picture& picture,
                        Fit fit = Fit::Stretch);

// The same from the bytes of a file already in memory.
LoadOutcome loadPicture(const std::uint8_t* data, std::size_t size, Resample resample,
                        Picture& picture, Fit fit = Fit::Stretch);

}  // namespace tavorin::cli
