// Reading the shown picture back, from the off-screen copy of what the window
// shows.

#include "app_state.h"
#include "front_end.h"

namespace {

// Cell (x, y) reads client pixel (x + 20, y + 50), offsets that are the
// picture's own origin: its column 0 and row 0 are never read, and cells of
// columns 127 and 128 and rows 63 and 64 read the background beside and
// below it.
constexpr int kOffsetX = 20;
constexpr int kOffsetY = 50;

}  // namespace

// Row by row from the top; each cell's preview square is blanked as it is
// read. The preview lies right of x 160, so blanking never covers a pixel
// still to be read.
//
// The pixels come from the off-screen copy that drawSourceImage has just drawn
// along with the window, at the same client coordinates. The window's own
// device context can read back only what of the window is on the screen and
// not under another window: elsewhere GetPixel fails (CLR_INVALID, white once
// split into channels), and a window dragged partly off the screen would lose
// that part of the picture.
void sampleScreen() {
    for (int y = 1; y <= tavorin::kSampledRows; ++y) {
        for (int x = 1; x <= tavorin::kSampledColumns; ++x) {
            const COLORREF c = GetPixel(app.pictureCopyDC, x + kOffsetX, y + kOffsetY);
            auto& sample = app.samples[x][y];
            sample[0] = static_cast<std::int32_t>(c & 0xFF);
            sample[1] = static_cast<std::int32_t>((c >> 8) & 0xFF);
            sample[2] = static_cast<std::int32_t>((c >> 16) & 0xFF);
            drawCell(x, y, '?');
        }
    }
}
