// Text and comments that a picture file may carry and that nothing here
// uses: a PNG's tEXt, zTXt and iTXt chunks, a GIF's comment and plain-text
// extensions. The decoder would inflate and keep them, which a hostile file
// makes cost seconds and gigabytes; they are cut out before it sees the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tavorin/picture_format.h"

namespace tavorin::cli {

// The file without those parts, in `kept`; false (and `kept` untouched)
// when it has none. Whatever follows a part that makes no sense is kept as
// it is, for the decoder to judge.
bool withoutUnusedText(const std::uint8_t* data, std::size_t size, const PictureFormat& format,
                       std::vector<std::uint8_t>& kept);

}  // namespace tavorin::cli
