/*
 * Maps between picture pixels, screen cells and preview pixels. samplePicture goes from cell to
 * pixel and cellsShowing from pixel to cell, both through placementShift, so they must keep using
 * the same shift.
 */
#include "picture.h"
#include "screen_grid.h"

#include <algorithm>


namespace tavorin {

int placementShift(Placement placement) { return placement == Placement::Screen ? 1 : 0; }

void samplePicture(const Picture& picture, SampleBuffer& samples, Placement placement) {
    const int shift = placementShift(placement);
    for (int y = 1; y <= kSampledRows; ++y) {
        for (int x = 1; x <= kSampledColumns; ++x) {
            const int px = x - shift, py = y - shift;
            // Cells start at 1 and the shift is at most 1, so px and py cannot be negative and
            // only the upper bounds need a test.
            const bool inside = px < kPictureWidth && py < kPictureHeight;
            const Rgb c = inside ? picture[py * kPictureWidth + px] : kWindowBackground;
            samples[x][y] = {c.r, c.g, c.b};
        }
    }
}

CellArea cellsShowing(const PixelArea& area, Placement placement) {
    const int shift = placementShift(placement);
    // A ten-pixel area from x = 0 gives cells 1..10 with shift 1, but 1..9 with shift 0, where no
    // cell reads pixel column 0.
    return {std::max(area.x + shift, 1), std::max(area.y + shift, 1),
            std::min(area.x + area.width - 1 + shift, kScreenColumns),
            std::min(area.y + area.height - 1 + shift, kScreenRows)};
}

void renderPreview(const ScreenGrid& grid, PreviewImage& image) {
    for (int y = 1; y <= kSampledRows; ++y) {
        for (int x = 1; x <= kSampledColumns; ++x) {
            const ColourCode code = grid[x][y];
            // A code outside 0..3 is drawn as blank instead of indexing past the colours.
            const Rgb c = code >= 0 && code <= 3 ? kCellColours[code] : kCellColours[0];
            // Each cell fills a 2 x 2 block: cell (3, 2) covers columns 4..5 and rows 2..3.
            const int px = 2 * (x - 1), py = 2 * (y - 1);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) image[(py + dy) * kPreviewWidth + px + dx] = c;
        }
    }
}

}  // namespace tavorin
