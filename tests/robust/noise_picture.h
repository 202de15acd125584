// A picture of random noise from a fixed seed: it compresses badly, so it is
// slow to decode for its size.
#pragma once

#include <Magick++.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavorin::robust {

inline Magick::Image noisePicture(unsigned width, unsigned height, std::uint32_t seed) {
    std::vector<unsigned char> rgb(std::size_t{width} * height * 3);
    for (unsigned char& c : rgb) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<unsigned char>(seed >> 24);
    }
    return Magick::Image(width, height, "RGB", Magick::CharPixel, rgb.data());
}

}  // namespace tavorin::robust
