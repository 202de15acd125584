// Loading a picture file in this process: read, recognise, decode. The
// converter does the same in a sandboxed child (decode_sandbox.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "decode_picture.h"

namespace tavorin::cli {

LoadOutcome loadPicture(const std::string& path, Resample resample, Picture& picture,
                        Fit fit = Fit::Stretch, Orientation orientation = Orientation::Apply);

// The same from the bytes of a file already in memory.
LoadOutcome loadPicture(const std::uint8_t* data, std::size_t size, Resample resample,
                        Picture& picture, Fit fit = Fit::Stretch, Orientation orientation = Orientation::Apply);

}  // namespace tavorin::cli
