#include "picture.h"

#include <algorithm>

namespace tavorin {

namespace {

// The decision list: every rule is tested in order and the last one that
// matches decides. Rules marked colour-only are skipped in Monochrome.
ColourCode decide(std::int32_t red, std::int32_t green, std::int32_t blue, bool colour,
                  std::int32_t dark, ColourCode code) {
    if (colour) {
        if (green < red && blue < red) code = kOrange;                       // 1
        if (green < blue && red < blue) code = kBlue;                        // 2
    }
    if (red <= dark && green <= dark && blue <= dark) code = kBlue;  // 3
    if (colour) {
        if (green > blue && red > blue) code = kOrange;                       // 4
        if (red == 255 && green == 0 && blue == 0) code = kOrange;           // 5
        if (red < green && blue < green) code = kGreen;                      // 6
        if (red == 0 && green == 255 && blue == 0) code = kGreen;            // 7
    }
    if (red == 0 && green == 0 && blue == 0) code = kBlue;                   // 8
    if (red == 255 && green == 255 && blue == 255) code = kBlank;            // 9
    return code;
}

}  // namespace

void decideByRules(const SampleBuffer& samples, DisplayMode mode, std::int32_t darkLimit, const CellArea& cells,
                   ScreenGrid& grid) {
    for (int x = cells.x1; x <= std::min(cells.x2, kScreenColumns); ++x)
        for (int y = cells.y1; y <= std::min(cells.y2, kScreenRows); ++y) grid[x][y] = kBlank;

    const bool colour = mode == DisplayMode::Colour;
    for (int y = cells.y1; y <= cells.y2; ++y) {
        for (int x = cells.x1; x <= cells.x2; ++x) {
            const auto& s = samples[x][y];
            grid[x][y] = decide(s[0], s[1], s[2], colour, darkLimit, grid[x][y]);
        }
    }
}

bool rulesDecide(const ScreenOptions& options) {
    if (options.dither != Dither::None) return false;
    return options.mode == DisplayMode::Monochrome || options.colours == ColourMatch::Rules;
}

}  // namespace tavorin
