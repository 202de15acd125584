// The public functions on a Screen: each copies it to or from the grid that
// the core's steps work on.
#include "screen_grid.h"

#include <memory>

namespace tavorin {

// Rendering fills a temporary grid and then copies its visible cells out to the Screen, while
// making a program or a preview first loads a Screen into such a grid. Both copies use the same
// 1-based x and y, so a cell keeps its coordinates.
Screen screenOf(const ScreenGrid& grid) {
    Screen screen;
    for (int x = 1; x <= kScreenColumns; ++x)
        for (int y = 1; y <= kScreenRows; ++y) screen(x, y) = grid[x][y];
    return screen;
}

void gridOf(const Screen& screen, ScreenGrid& grid) {
    // The loops write only from index 1 to the screen's last column and row, so this reset clears
    // what the caller's grid held elsewhere, such as at index 0.
    grid = {};
    for (int x = 1; x <= kScreenColumns; ++x)
        for (int y = 1; y <= kScreenRows; ++y) grid[x][y] = screen(x, y);
}

void renderScreen(const Picture& picture, const PixelArea& content, const ScreenOptions& options,
                  Screen& screen) {
    auto grid = std::make_unique<ScreenGrid>();
    // The ScreenGrid argument selects the core's overload; passing `screen` here would call this
    // function again without end.
    renderScreen(picture, content, options, *grid);
    screen = screenOf(*grid);
}

ScreenFit renderScreen(const Picture& picture, const PixelArea& content, const ScreenOptions& options,
                       const ProgramSettings& program, std::optional<std::size_t> maxSize, Screen& screen) {
    auto grid = std::make_unique<ScreenGrid>();
    const ScreenFit fit = renderScreen(picture, content, options, program, maxSize, *grid);
    // The copy happens whatever `fit` reports, but not if rendering throws, which leaves the
    // caller's screen as it was.
    screen = screenOf(*grid);
    return fit;
}

ProgramFile makeProgramFile(const Screen& screen, const ProgramSettings& settings, std::string_view name) {
    auto grid = std::make_unique<ScreenGrid>();
    gridOf(screen, *grid);
    return makeProgramFile(*grid, settings, name);
}

void renderPreview(const Screen& screen, PreviewImage& image) {
    auto grid = std::make_unique<ScreenGrid>();
    gridOf(screen, *grid);
    renderPreview(*grid, image);
}

}  // namespace tavorin
