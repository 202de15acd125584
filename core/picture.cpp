#include "tavorin.h"

namespace tavorin {

void samplePicture(const Picture& picture, SampleBuffer& samples) {
    for (int y = 1; y <= kSampledRows; ++y) {
        for (int x = 1; x <= kSampledColumns; ++x) {
            const bool inside = x < kPictureWidth && y < kPictureHeight;
            const Rgb c = inside ? picture[y * kPictureWidth + x] : kWindowBackground;
            samples[x][y] = {c.r, c.g, c.b};
        }
    }
}

void renderPreview(const ScreenGrid& grid, PreviewImage& image) {
    for (int y = 1; y <= kSampledRows; ++y) {
        for (int x = 1; x <= kSampledColumns; ++x) {
            const ColourCode code = grid[x][y];
            const Rgb c = code >= 0 && code <= 3 ? kCellColours[code] : kCellColours[0];
            const int px = 2 * (x - 1), py = 2 * (y - 1);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) image[(py + dy) * kPreviewWidth + px + dx] = c;
        }
    }
}

}  // namespace tavorin
