// Photo-like pictures for tests and benchmarks: soft shading, objects with
// blurred and sharp edges, thin dark strokes, texture and grain. The scene is
// laid out in picture-relative coordinates, so one seed gives the same scene
// at every size.
#pragma once

#include <cstdint>
#include <vector>

namespace tavorin::synthetic {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // row-major, 3 bytes a pixel
};

RgbImage photo(int width, int height, std::uint32_t seed);

}  // namespace tavorin::synthetic
