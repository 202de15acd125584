// renderScreen within a size: the screen as chosen when its program fits or
// it is not one the search makes, else the search's.
#include <memory>
#include <vector>

#include "perceptual_error.h"
#include "screen_grid.h"
#include "screen_search.h"
#include "tavorin/tavorin.h"

namespace tavorin {

namespace {

// Screens the search may replace: those whose cells follow the picture's
// tones rather than the window's rules, and not inverted ones.
bool searchable(const ScreenOptions& options) {
    return !rulesDecide(options) && !(options.mode == DisplayMode::Monochrome && options.invert);
}

ScreenOptions withDither(ScreenOptions options, Dither dither) {
    options.dither = dither;
    options.invert = false;
    if (options.mode == DisplayMode::Colour) options.colours = ColourMatch::Nearest;
    return options;
}

}  // namespace

ScreenFit renderScreen(const Picture& picture, const PixelArea& content, const ScreenOptions& options,
                       const ProgramSettings& program, std::optional<std::size_t> maxSize, ScreenGrid& grid) {
    ScreenFit fit;
    const ErrorModel model(options.mode, Light::Perceptual);
    // The search aims at the picture as the tone options change it.
    std::unique_ptr<Picture> toned;
    if (!options.tone.changesNothing()) {
        toned = std::make_unique<Picture>(picture);
        applyTone(options.tone, content, *toned);
    }
    const LightMap target = model.targetMap(toned ? *toned : picture, options.placement);
    std::vector<ScreenGrid> starts;
    if (options.dither != Dither::Search) {
        renderScreen(picture, content, options, grid);
        fit.storedSize = programSize(grid, program);
        fit.error = model.error(target, grid);
        if (!maxSize || fit.storedSize <= *maxSize || !searchable(options)) return fit;
    }
    // The plain screen (the dark limit in Monochrome, the nearest colours in
    // Colour), the two dithers, and in Colour the window's rules, whose few
    // long runs make a good start for small sizes.
    for (const Dither d : {Dither::None, Dither::Atkinson, Dither::FloydSteinberg}) {
        starts.emplace_back();
        renderScreen(picture, content, withDither(options, d), starts.back());
    }
    if (options.mode == DisplayMode::Colour) {
        ScreenOptions rules = withDither(options, Dither::None);
        rules.colours = ColourMatch::Rules;
        starts.emplace_back();
        renderScreen(picture, content, rules, starts.back());
    }
    const std::size_t budget = maxSize ? *maxSize : programSize(starts[2], program);  // Floyd-Steinberg's

    const CellArea cells = cellsShowing(content, options.placement);
    auto blank = std::make_unique<ScreenGrid>(starts.front());
    for (int x = cells.x1; x <= cells.x2; ++x)
        for (int y = cells.y1; y <= cells.y2; ++y) (*blank)[x][y] = kBlank;
    if (programSize(*blank, program) > budget) {
        grid = *blank;
        fit.outcome = FitOutcome::NothingFits;
        fit.storedSize = programSize(grid, program);
        fit.error = model.error(target, grid);
        return fit;
    }

    const SearchOutcome found = searchScreen(model, target, cells, starts, program, budget, grid);
    fit.outcome = FitOutcome::Searched;
    fit.storedSize = found.storedSize;
    fit.error = found.error;
    return fit;
}

}  // namespace tavorin
