// The core's steps work on the window's grid, whose margins the error model
// and the search read; the command line's side hands over the screen alone.
// These are the public functions on a Screen, on the grid, and the copies
// between the two.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "tavorin/tavorin.h"

namespace tavorin {

// The screen cells (x 1..127, y 1..63) of grid.
Screen screenOf(const ScreenGrid& grid);

// grid holding screen's cells, every other cell blank.
void gridOf(const Screen& screen, ScreenGrid& grid);

// The public functions on the grid. renderScreen sets its cells x 1..128,
// y 1..64 (column 128 and row 64 blank) and leaves the margins as they were;
// makeProgramFile reads the screen cells, and renderPreview x 1..128, y 1..64.
void renderScreen(const Picture& picture, const PixelArea& content, const ScreenOptions& options,
                  ScreenGrid& grid);
ScreenFit renderScreen(const Picture& picture, const PixelArea& content, const ScreenOptions& options,
                       const ProgramSettings& program, std::optional<std::size_t> maxSize, ScreenGrid& grid);
ProgramFile makeProgramFile(const ScreenGrid& grid, const ProgramSettings& settings, std::string_view name = {});
void renderPreview(const ScreenGrid& grid, PreviewImage& image);

}  // namespace tavorin
