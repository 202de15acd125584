#include "tavorin/tavorin.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "colour_space.h"
#include "dither.h"
#include "perceptual_error.h"
#include "picture.h"
#include "screen_grid.h"

namespace tavorin {

namespace {

Rgb sampleAt(const SampleBuffer& samples, int x, int y) {
    const auto& s = samples[x][y];
    return {static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]), static_cast<std::uint8_t>(s[2])};
}

// The levels of diffusion in each mode and light, indexed by ColourCode.
// Linear Monochrome diffuses luminance between black ink and white paper;
// perceptual Monochrome lightness between the preview's blue and paper;
// linear Colour linear RGB, perceptual Colour Oklab, each colour at its
// preview colour and blank at paper white.
const ErrorModel& model(DisplayMode mode, Light light) {
    static const ErrorModel models[2][2] = {
        {ErrorModel(DisplayMode::Monochrome, Light::Perceptual), ErrorModel(DisplayMode::Monochrome, Light::Linear)},
        {ErrorModel(DisplayMode::Colour, Light::Perceptual), ErrorModel(DisplayMode::Colour, Light::Linear)}};
    return models[mode == DisplayMode::Colour][light == Light::Linear];
}

int nearerLinearTone(const LightValue& v) { return v[0] < 0.5f ? kBlue : kBlank; }

int nearerPerceivedTone(const LightValue& v) {
    static const float middle =
        (model(DisplayMode::Monochrome, Light::Perceptual).cellValue(kBlank)[0] +
         model(DisplayMode::Monochrome, Light::Perceptual).cellValue(kBlue)[0]) / 2;
    return v[0] < middle ? kBlue : kBlank;
}

int nearestOklabColour(const LightValue& v) {
    const ErrorModel& m = model(DisplayMode::Colour, Light::Perceptual);
    const Oklab lab{v[0], v[1], v[2]};
    auto distance = [&](ColourCode code) {
        const LightValue& c = m.cellValue(code);
        return distanceSquared(lab, {c[0], c[1], c[2]});
    };
    int best = kBlank;
    for (ColourCode code = kBlue; code <= kOrange; ++code)
        if (distance(code) < distance(best)) best = code;
    return best;
}

int nearestLinearColour(const LightValue& v) {
    const Oklab lab = oklabFromLinear({v[0], v[1], v[2]});
    return nearestOklabColour({lab.l, lab.a, lab.b});
}

DiffusionLevels makeLevels(DisplayMode mode, Light light) {
    const bool colour = mode == DisplayMode::Colour;
    const ErrorModel& m = model(mode, light);
    const int codes = colour ? 4 : 2;
    DiffusionLevels d{};
    for (ColourCode code = kBlank; code < codes; ++code) d.levels[code] = m.cellValue(code);
    d.channels = m.channels();
    if (light == Light::Linear) {
        if (!colour) d.levels[kBlank] = {1, 0, 0};  // exactly white, as ever
        d.low = {0, 0, 0};
        d.high = {1, 1, 1};
        d.choose = colour ? nearestLinearColour : nearerLinearTone;
    } else {
        // Nothing lighter than paper nor darker than the darkest level.
        d.low = d.high = d.levels[kBlank];
        for (ColourCode code = kBlue; code < codes; ++code)
            for (int c = 0; c < d.channels; ++c) {
                d.low[c] = std::min(d.low[c], d.levels[code][c]);
                d.high[c] = std::max(d.high[c], d.levels[code][c]);
            }
        d.choose = colour ? nearestOklabColour : nearerPerceivedTone;
    }
    return d;
}

const DiffusionLevels& levels(DisplayMode mode, Light light) {
    static const DiffusionLevels all[2][2] = {{makeLevels(DisplayMode::Monochrome, Light::Perceptual),
                                               makeLevels(DisplayMode::Monochrome, Light::Linear)},
                                              {makeLevels(DisplayMode::Colour, Light::Perceptual),
                                               makeLevels(DisplayMode::Colour, Light::Linear)}};
    return all[mode == DisplayMode::Colour][light == Light::Linear];
}

void diffuse(const SampleBuffer& samples, const CellArea& cells, const ScreenOptions& options,
             ScreenGrid& grid) {
    const int width = cells.x2 - cells.x1 + 1, height = cells.y2 - cells.y1 + 1;
    const ErrorModel& m = model(options.mode, options.light);
    std::vector<LightValue> values(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values[static_cast<std::size_t>(y) * width + x] = m.pixelValue(sampleAt(samples, cells.x1 + x, cells.y1 + y));
    const std::vector<int> chosen = diffuseErrors(options.dither, width, height, values, levels(options.mode, options.light));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) grid[cells.x1 + x][cells.y1 + y] = chosen[static_cast<std::size_t>(y) * width + x];
}

}  // namespace

void renderScreen(const Picture& picture, const PixelArea& content, const ScreenOptions& options,
                  ScreenGrid& grid) {
    if (options.dither == Dither::Search) {
        // Within the size of Floyd-Steinberg's plain program.
        renderScreen(picture, content, options, ProgramSettings{}, std::nullopt, grid);
        return;
    }
    std::unique_ptr<Picture> toned;
    if (!options.tone.changesNothing()) {
        toned = std::make_unique<Picture>(picture);
        applyTone(options.tone, content, *toned);
    }
    const Picture& shown = toned ? *toned : picture;
    auto samples = std::make_unique<SampleBuffer>();
    samplePicture(shown, *samples, options.placement);
    for (int x = 1; x <= kSampledColumns; ++x)
        for (int y = 1; y <= kSampledRows; ++y) grid[x][y] = kBlank;

    const CellArea cells = cellsShowing(content, options.placement);
    if (cells.x1 > cells.x2 || cells.y1 > cells.y2) return;
    ScreenOptions chosen = options;
    if (options.automaticThreshold && rulesDecide(options)) chosen.threshold = automaticThreshold(shown, content);
    classifyCells(*samples, chosen, cells, grid);
}

void classifyCells(const SampleBuffer& samples, const ScreenOptions& options, const CellArea& cells,
                   ScreenGrid& grid) {
    if (rulesDecide(options))
        decideByRules(samples, options.mode, options.threshold, cells, grid);
    else if (options.dither != Dither::None)
        diffuse(samples, cells, options, grid);
    else
        for (int x = cells.x1; x <= cells.x2; ++x)
            for (int y = cells.y1; y <= cells.y2; ++y)
                grid[x][y] = nearestOklabColour(
                    model(DisplayMode::Colour, Light::Perceptual).pixelValue(sampleAt(samples, x, y)));

    if (options.mode == DisplayMode::Monochrome && options.invert)
        for (int x = cells.x1; x <= cells.x2; ++x)
            for (int y = cells.y1; y <= cells.y2; ++y) grid[x][y] = grid[x][y] == kBlue ? kBlank : kBlue;
}

void classifyCells(const SampleBuffer& samples, const ScreenOptions& options, ScreenGrid& grid) {
    classifyCells(samples, options, CellArea{1, 1, kSampledColumns, kSampledRows}, grid);
}

}  // namespace tavorin
