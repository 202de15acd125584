// Classification and writing from arbitrary sample buffers and modes.
// Input: one byte of settings (bit 0 the mode, the rest a seed for the codes
// already in the grid, which column 128 and row 64 may keep), then red,
// green, blue bytes for cells x 1..128 of row 1, then row 2, and so on up to
// row 64; a short input is repeated to fill the buffer. The program is
// checked as text and as a CAT record with the set-up.
#include <cstdint>
#include <memory>
#include <sstream>

#include "invariants.h"
#include "screen_grid.h"
#include "tavorin/tavorin.h"

// The harness's own loops take no part in the search: not traced.
#if defined(__clang__)
#define TAVORIN_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define TAVORIN_UNTRACED
#endif

namespace {

using namespace tavorin;

TAVORIN_UNTRACED void fill(const std::uint8_t* data, std::size_t size, ScreenGrid& grid,
                           SampleBuffer& samples) {
    std::uint32_t seed = data[0] >> 1;
    for (auto& column : grid)
        for (ColourCode& code : column) {
            seed = seed * 1664525u + 1013904223u;
            code = static_cast<ColourCode>(seed >> 30);
        }
    const std::uint8_t* bytes = data + 1;
    const std::size_t count = size - 1;
    std::size_t at = 0;
    for (int y = 1; y <= kSampledRows; ++y)
        for (int x = 1; x <= kSampledColumns; ++x)
            for (int c = 0; c < 3; ++c) samples[x][y][c] = bytes[at++ % count];
}

TAVORIN_UNTRACED void requireClassified(const ScreenGrid& before, const ScreenGrid& grid,
                                        DisplayMode mode) {
    for (int x = 0; x < kGridColumns; ++x)
        for (int y = 0; y < kGridRows; ++y) {
            const bool classified = x >= 1 && x <= kSampledColumns && y >= 1 && y <= kSampledRows;
            const ColourCode code = grid[x][y];
            if (classified ? (code < kBlank || code > kOrange) : code != before[x][y])
                fuzz::violation("classification wrote outside its cells or codes");
            if (mode == DisplayMode::Monochrome && code != kBlank && code != kBlue &&
                x <= kScreenColumns && y <= kScreenRows && classified)
                fuzz::violation("a colour in monochrome");
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const DisplayMode mode = data[0] & 1 ? DisplayMode::Colour : DisplayMode::Monochrome;
    auto grid = std::make_unique<ScreenGrid>();
    auto samples = std::make_unique<SampleBuffer>();
    fill(data, size, *grid, *samples);
    const auto before = std::make_unique<ScreenGrid>(*grid);

    classifyCells(*samples, {.mode = mode}, *grid);
    requireClassified(*before, *grid, mode);

    const ProgramFile program = makeProgramFile(screenOf(*grid), {});
    fuzz::requireProgramMatches(program.bytes, program.statements, *grid);
    fuzz::requireCatRecordMatches(*grid);
    return 0;
}
