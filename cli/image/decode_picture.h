// Decoding a picture held in memory into the 127 x 63 picture that the
// window shows. The one part of the converter that uses the decoding library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "failure.h"
#include "tavorin/picture_format.h"
#include "tavorin/tavorin.h"

namespace tavorin::cli {

using tavorin::Resample;

// Sides and areas past these are refused from the header, before any pixel
// is decoded.
inline constexpr unsigned long kMaxSide = 65535;
inline constexpr unsigned long long kMaxPixels = 250'000'000ULL;

// The most memory the decoder may take for one picture. Past it the picture
// is refused; its pixels never spill to disk.
inline constexpr std::uint64_t kMaxDecoderMemory = 1ULL << 30;

enum class Orientation {
    Apply,   // as viewers show it: turned upright by its EXIF orientation
    Ignore,  // the stored layout
};

// How a picture of any size becomes the 127 x 63 frame.
struct LoadRequest {
    Resample resample = Resample::Box;
    Fit fit = Fit::Stretch;
    Orientation orientation = Orientation::Apply;
};

// What loading tells beside the pixels.
struct Loaded {
    std::string warning;                // one line, when the decoder recovered from a fault
    PixelArea content = kWholePicture;  // where the picture lies in the frame
};

// Sets the decoder's resource limits and takes its messages; call once
// before the first decode.
void initDecoder(const char* argv0);

// Makes the calling thread decode with no worker threads, as initDecoder
// does for its own.
void limitDecoderThreads();

// Called when the library meets a fault it cannot go on from, instead of
// ending the process with its own message; it must not return.
using FatalHook = void (*)(const std::string& reason);
void setDecoderFatalHook(FatalHook hook);

// A 127 x 63 picture is used pixel for pixel; any other size is fitted into
// 127 x 63 by the request's fit, in one resampling. Transparency is composed
// onto white; only the first frame of an animated or multi-page file is
// read, a GIF's on its logical screen. The picture is first turned as its
// EXIF orientation says, unless the request's orientation is Ignore.
Expected<Loaded> decodePicture(const std::uint8_t* data, std::size_t size, const PictureFormat& format,
                               const LoadRequest& request, Picture& picture);

}  // namespace tavorin::cli
