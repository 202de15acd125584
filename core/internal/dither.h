// Error diffusion over a block of cells, in linear light.
#pragma once

#include <vector>

#include "colour_space.h"
#include "tavorin/tavorin.h"

namespace tavorin {

// Picks the index of a level for a colour (components clamped to 0..1).
using LevelChooser = int (*)(const LinearRgb& colour);

// Visits a width x height block of linear colours (row-major) in serpentine
// order: each cell takes the level that `choose` picks for its colour plus
// the error it has received, and hands on the difference between the two to
// the neighbours not yet visited, as `kernel` weights them. Errors that would
// leave the block are dropped. `values` is used up; returns the chosen level
// indices, row-major.
std::vector<int> diffuseErrors(Dither kernel, int width, int height, std::vector<LinearRgb>& values,
                               const LinearRgb* levels, LevelChooser choose);

}  // namespace tavorin
