/*
 * Checks how a picture is sampled into cells and how a grid of cells is drawn as a preview image.
 * The first two tests run samplePicture, the second of them handing the samples on to
 * classifyCells; the last two give renderPreview a ScreenGrid and a Screen. Pictures and previews
 * are stored row by row from 0, while cells are indexed column first from 1.
 */
#include <gtest/gtest.h>

#include <memory>

#include "picture.h"
#include "screen_grid.h"
#include "tavorin/tavorin.h"

using namespace tavorin;

namespace {

TEST(SamplePicture, CellsReadThePictureThenTheBackground) {
    auto picture = std::make_unique<Picture>();
    // Each pixel holds its own coordinates, so a sample tells which pixel it came from and a
    // swapped or shifted index shows at once.
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            (*picture)[y * kPictureWidth + x] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
    auto samples = std::make_unique<SampleBuffer>();
    samplePicture(*picture, *samples);

    struct Case { int x, y; std::array<std::int32_t, 3> want; };
    const Case cases[] = {
        {1, 1, {1, 1, 7}},        // the picture's (1, 1): row 0 and column 0 are never read
        {126, 62, {126, 62, 7}},  // its bottom-right pixel
        {127, 1, {192, 192, 192}},
        {1, 63, {192, 192, 192}},
        {128, 64, {192, 192, 192}},
    };
    for (const auto& c : cases) EXPECT_EQ((*samples)[c.x][c.y], c.want) << c.x << "," << c.y;
    // make_unique value-initialises the buffer, so zeros here mean that sampling left the margin
    // alone.
    EXPECT_EQ((*samples)[0][0], (std::array<std::int32_t, 3>{0, 0, 0}));  // never written
}

TEST(SamplePicture, BlackTopRowAndLeftColumnGiveNoBlue) {
    auto picture = std::make_unique<Picture>();
    picture->fill({255, 255, 255});
    // The only black is in the row and column that sampling skips, so a single blue cell would
    // mean that an edge was read.
    for (int x = 0; x < kPictureWidth; ++x) (*picture)[x] = {0, 0, 0};
    for (int y = 0; y < kPictureHeight; ++y) (*picture)[y * kPictureWidth] = {0, 0, 0};
    auto samples = std::make_unique<SampleBuffer>();
    auto grid = std::make_unique<ScreenGrid>();
    samplePicture(*picture, *samples);
    for (auto mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
        classifyCells(*samples, {.mode = mode}, *grid);
        for (int x = 1; x <= kScreenColumns; ++x)
            for (int y = 1; y <= kScreenRows; ++y) EXPECT_EQ((*grid)[x][y], kBlank) << x << "," << y;
    }
}

TEST(RenderPreview, CellsAreTwoByTwoSquaresInTheirColours) {
    auto grid = std::make_unique<ScreenGrid>();
    (*grid)[1][1] = kBlue;
    (*grid)[128][64] = kOrange;
    (*grid)[5][3] = kGreen;
    auto image = std::make_unique<PreviewImage>();
    renderPreview(*grid, *image);
    auto at = [&](int px, int py) { return (*image)[py * kPreviewWidth + px]; };
    // Cell (x, y) starts at pixel (2(x - 1), 2(y - 1)): (5, 3) is at (8, 4) and (128, 64) at (254,
    // 126). d runs over the four pixels of a square.
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(at(d % 2, d / 2), kCellColours[kBlue]);
        EXPECT_EQ(at(254 + d % 2, 126 + d / 2), kCellColours[kOrange]);
        EXPECT_EQ(at(8 + d % 2, 4 + d / 2), kCellColours[kGreen]);
    }
    // The pixels just right of and just below the first square catch one that is drawn too large.
    EXPECT_EQ(at(2, 0), kCellColours[kBlank]);
    EXPECT_EQ(at(0, 2), kCellColours[kBlank]);
}

// A Screen ends at x 127, y 63: column 128 and row 64 of its preview are
// blank.
TEST(RenderPreview, AScreenShowsColumn128AndRow64Blank) {
    auto screen = std::make_unique<Screen>();
    (*screen)(1, 1) = kBlue;
    (*screen)(127, 63) = kOrange;
    auto image = std::make_unique<PreviewImage>();
    renderPreview(*screen, *image);
    auto at = [&](int px, int py) { return (*image)[py * kPreviewWidth + px]; };
    EXPECT_EQ(at(1, 1), kCellColours[kBlue]);
    EXPECT_EQ(at(253, 125), kCellColours[kOrange]);
    for (int p = 0; p < kPreviewHeight; ++p) EXPECT_EQ(at(kPreviewWidth - 1, p), kCellColours[kBlank]) << p;
    for (int p = 0; p < kPreviewWidth; ++p) EXPECT_EQ(at(p, kPreviewHeight - 1), kCellColours[kBlank]) << p;
}

}  // namespace
