#include "tavorin/tavorin.h"

#include <array>
#include <memory>
#include <vector>

#include "colour_space.h"
#include "dither.h"

namespace tavorin {

namespace {

// Indexed by ColourCode: the paper, then the preview's blue, green, orange.
struct Palette {
    std::array<LinearRgb, 4> linear;
    std::array<Oklab, 4> lab;
};

const Palette& palette() {
    static const Palette p = [] {
        Palette made{};
        for (ColourCode code = kBlank; code <= kOrange; ++code) {
            made.linear[code] = linearRgb(code == kBlank ? kPaper : kCellColours[code]);
            made.lab[code] = oklabFromLinear(made.linear[code]);
        }
        return made;
    }();
    return p;
}

int nearestColour(const LinearRgb& c) {
    const Palette& p = palette();
    const Oklab lab = oklabFromLinear(c);
    int best = kBlank;
    for (ColourCode code = kBlue; code <= kOrange; ++code)
        if (distanceSquared(lab, p.lab[code]) < distanceSquared(lab, p.lab[best])) best = code;
    return best;
}

// Monochrome diffuses luminance between ink (black) and paper (white).
constexpr int kInk = 0, kPaperTone = 1;
constexpr LinearRgb kTones[2] = {{0, 0, 0}, {1, 1, 1}};

int nearerTone(const LinearRgb& c) { return c.r < 0.5f ? kInk : kPaperTone; }

Rgb sampleAt(const SampleBuffer& samples, int x, int y) {
    const auto& s = samples[x][y];
    return {static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]), static_cast<std::uint8_t>(s[2])};
}

void diffuse(const SampleBuffer& samples, const CellArea& cells, const ScreenOptions& options,
             ScreenGrid& grid) {
    const bool colour = options.mode == DisplayMode::Colour;
    const int width = cells.x2 - cells.x1 + 1, height = cells.y2 - cells.y1 + 1;
    std::vector<LinearRgb> values(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const LinearRgb c = linearRgb(sampleAt(samples, cells.x1 + x, cells.y1 + y));
            const float l = luminance(c);
            values[static_cast<std::size_t>(y) * width + x] = colour ? c : LinearRgb{l, l, l};
        }
    const std::vector<int> chosen =
        colour ? diffuseErrors(options.dither, width, height, values, palette().linear.data(), nearestColour)
               : diffuseErrors(options.dither, width, height, values, kTones, nearerTone);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int level = chosen[static_cast<std::size_t>(y) * width + x];
            grid[cells.x1 + x][cells.y1 + y] = colour ? level : level == kInk ? kBlue : kBlank;
        }
}

}  // namespace

void renderScreen(const Picture& picture, const PixelArea& content, const ScreenOptions& options,
                  ScreenGrid& grid) {
    if (options.dither == Dither::Search) {
        // Within the size of Floyd-Steinberg's plain program.
        renderScreen(picture, content, options, ProgramSettings{}, std::nullopt, grid);
        return;
    }
    auto samples = std::make_unique<SampleBuffer>();
    samplePicture(picture, *samples, options.placement);
    for (int x = 1; x <= kSampledColumns; ++x)
        for (int y = 1; y <= kSampledRows; ++y) grid[x][y] = kBlank;

    const CellArea cells = cellsShowing(content, options.placement);
    if (cells.x1 > cells.x2 || cells.y1 > cells.y2) return;
    const bool colour = options.mode == DisplayMode::Colour;

    if (options.dither != Dither::None) {
        diffuse(*samples, cells, options, grid);
    } else if (colour && options.colours == ColourMatch::Nearest) {
        for (int x = cells.x1; x <= cells.x2; ++x)
            for (int y = cells.y1; y <= cells.y2; ++y)
                grid[x][y] = nearestColour(linearRgb(sampleAt(*samples, x, y)));
    } else {
        auto classified = std::make_unique<ScreenGrid>(grid);
        classifyCells(*samples, options.mode, options.threshold, *classified);
        for (int x = cells.x1; x <= cells.x2; ++x)
            for (int y = cells.y1; y <= cells.y2; ++y) grid[x][y] = (*classified)[x][y];
    }

    if (!colour && options.invert)
        for (int x = cells.x1; x <= cells.x2; ++x)
            for (int y = cells.y1; y <= cells.y2; ++y) grid[x][y] = grid[x][y] == kBlue ? kBlank : kBlue;
}

}  // namespace tavorin
