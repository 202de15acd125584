// Error diffusion over a block of cells, in any light of perceptual_error.h.
#pragma once

#include <array>
#include <vector>

#include "perceptual_error.h"
#include "tavorin/tavorin.h"

namespace tavorin {

// Picks the index of a level for a value (already clamped).
using LevelChooser = int (*)(const LightValue& value);

// Where diffusion works: the levels a cell can take, the box its values are
// clamped to (so that a colour beyond every level does not pile up error),
// the channels in use and the choice of a level.
struct DiffusionLevels {
    std::array<LightValue, 4> levels;  // indexed by ColourCode
    LightValue low, high;
    int channels;
    LevelChooser choose;
};

// Visits a width x height block of values (row-major) in serpentine order:
// each cell takes the level that `choose` picks for its value plus the error
// it has received, and hands on the difference between the two to the
// neighbours not yet visited, as `kernel` weights them. Errors that would
// leave the block are dropped. `values` is used up; returns the chosen level
// indices, row-major.
std::vector<int> diffuseErrors(Dither kernel, int width, int height, std::vector<LightValue>& values,
                               const DiffusionLevels& levels);

}  // namespace tavorin
