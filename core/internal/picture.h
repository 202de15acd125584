// The steps of renderScreen: a picture read as the window samples it, the
// cells that show it, and the decision list with another dark limit.
#pragma once

#include <cstdint>

#include "tavorin/tavorin.h"

namespace tavorin {

// Cell (x, y) reads the picture's pixel (x, y), shifted by the placement;
// cells beyond the frame read the window's background.
void samplePicture(const Picture& picture, SampleBuffer& samples, Placement placement = Placement::Window);

// How far the frame is shifted right and down from the window's placement.
int placementShift(Placement placement);

// The screen cells (x 1..127, y 1..63) that show a pixel of `area`; empty
// (x1 > x2 or y1 > y2) when none does.
struct CellArea {
    int x1, y1, x2, y2;
};
CellArea cellsShowing(const PixelArea& area, Placement placement);

// classifyCells within `cells` alone: every other cell keeps its code.
void classifyCells(const SampleBuffer& samples, const ScreenOptions& options, const CellArea& cells,
                   ScreenGrid& grid);

// The decision list over `cells`, with the dark limit darkLimit (0..255).
void decideByRules(const SampleBuffer& samples, DisplayMode mode, std::int32_t darkLimit, const CellArea& cells,
                   ScreenGrid& grid);

}  // namespace tavorin
