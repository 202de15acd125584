// What a picture file is, from its first bytes, and the size its header
// declares, read before anything is decoded. The command line hands files to
// its decoder with their format named, so that nothing in a file's name or
// contents can make the library run a delegate, follow a path or pick a
// format we did not mean to read; the page refuses a picture too large to
// decode in a tab.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavorin {

struct PictureFormat {
    const char* name = nullptr;  // the decoder's name for it; null: none we read
    // The size in the header, when this reader found one, read as the
    // decoder reads it (the frame header for a JPEG, the first directory
    // and a tag's first entry for a TIFF, the larger of the logical screen and
    // the first frame for a GIF).
    bool sizeKnown = false;
    std::uint64_t width = 0, height = 0;
    // The header gives a size that is no number (a PNM's "-5").
    bool sizeInvalid = false;
};

PictureFormat sniffFormat(const std::uint8_t* data, std::size_t size);

}  // namespace tavorin
