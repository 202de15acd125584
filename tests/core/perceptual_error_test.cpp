// The error model between a picture and its screen: the values of light,
// the blur, and the local update that a cell-by-cell search relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "colour_space.h"
#include "perceptual_error.h"
#include "tavorin/tavorin.h"

using namespace tavorin;

namespace {

std::unique_ptr<ScreenGrid> filled(ColourCode code) {
    auto grid = std::make_unique<ScreenGrid>();
    for (auto& column : *grid) column.fill(code);
    return grid;
}

std::unique_ptr<Picture> flat(Rgb c) {
    auto picture = std::make_unique<Picture>();
    picture->fill(c);
    return picture;
}

TEST(ErrorModel, ValuesOfLight) {
    const ErrorModel perceived(DisplayMode::Monochrome, Light::Perceptual);
    EXPECT_FLOAT_EQ(perceived.cellValue(kBlank)[0], 1.0f);
    // Ink is the preview's blue as the eye sees it, about a quarter of white.
    EXPECT_NEAR(perceived.cellValue(kBlue)[0], 0.2535f, 0.001f);
    for (const int grey : {0, 50, 128, 200, 255})
        EXPECT_NEAR(perceived.pixelValue({std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey)})[0],
                    grey / 255.0f, 1e-4f);

    const ErrorModel linear(DisplayMode::Monochrome, Light::Linear);
    EXPECT_FLOAT_EQ(linear.cellValue(kBlue)[0], 0.0f);
    EXPECT_NEAR(linear.pixelValue({128, 128, 128})[0], 0.2158f, 0.001f);

    const ErrorModel oklab(DisplayMode::Colour, Light::Perceptual);
    EXPECT_NEAR(oklab.cellValue(kBlank)[0], 1.0f, 1e-3f);  // Oklab L of white
    EXPECT_NEAR(oklab.cellValue(kBlank)[1], 0.0f, 1e-3f);
    EXPECT_GT(oklab.cellValue(kOrange)[1], 0.05f);  // orange is red-ward
}

TEST(ErrorModel, KernelIsAGaussianOfOneCellThatSumsToOne) {
    const BlurKernel& k = blurKernel();
    float total = 0;
    for (float w : k) total += w;
    EXPECT_NEAR(total, 1.0f, 1e-6f);
    EXPECT_NEAR(k[kBlurReach + 1] / k[kBlurReach], std::exp(-0.5f), 1e-6f);
}

// The blur mixes a fine pattern into its mean: a checkerboard of ink and
// blank matches the grey of their mean lightness, not of their mean light.
TEST(ErrorModel, CheckerboardReadsAsItsMeanLightness) {
    const ErrorModel model(DisplayMode::Monochrome, Light::Perceptual);
    auto checker = filled(kBlank);
    for (int x = 1; x <= kScreenColumns; ++x)
        for (int y = 1; y <= kScreenRows; ++y)
            if ((x + y) % 2) (*checker)[x][y] = kBlue;
    const float mean = (1.0f + model.cellValue(kBlue)[0]) / 2;
    const auto grey = static_cast<std::uint8_t>(std::lround(mean * 255));
    const LightMap target = model.targetMap(*flat({grey, grey, grey}), Placement::Screen);
    EXPECT_LT(model.error(target, *checker), 0.01);
    EXPECT_GT(model.error(target, *filled(kBlue)), 0.3);
    EXPECT_GT(model.error(target, *filled(kBlank)), 0.3);
    // Identical light gives no error at all, edges included.
    const LightMap blue = model.targetMap(*flat(kCellColours[kBlue]), Placement::Screen);
    EXPECT_NEAR(model.error(blue, *filled(kBlue)), 0.0, 1e-6);
}

// Changing one cell moves the blurred difference by spread() times the
// change of its value, near an edge as in the middle: the search's local
// update agrees with the whole screen's error.
TEST(ErrorModel, LocalUpdateAgreesWithTheWholeScreen) {
    for (const DisplayMode mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
        const ErrorModel model(mode, Light::Perceptual);
        auto picture = std::make_unique<Picture>();
        for (int i = 0; i < kPictureWidth * kPictureHeight; ++i)
            (*picture)[i] = {std::uint8_t(i * 7), std::uint8_t(i / 3), std::uint8_t(i % 200)};
        const LightMap target = model.targetMap(*picture, Placement::Screen);
        auto grid = filled(kBlank);
        const LightMap before = model.blurredDifference(target, model.screenMap(*grid));
        for (const auto& [cx, cy] : {std::pair{1, 1}, std::pair{2, 63}, std::pair{64, 30}, std::pair{127, 5}}) {
            auto changed = std::make_unique<ScreenGrid>(*grid);
            const ColourCode code = mode == DisplayMode::Colour ? kOrange : kBlue;
            (*changed)[cx][cy] = code;
            const LightMap after = model.blurredDifference(target, model.screenMap(*changed));
            LightMap updated = before;
            for (int y = 1; y <= kScreenRows; ++y)
                for (int x = 1; x <= kScreenColumns; ++x)
                    for (int c = 0; c < model.channels(); ++c)
                        updated[mapIndex(x, y)][c] -=
                            model.spread(x, y, cx, cy) * (model.cellValue(code)[c] - model.cellValue(kBlank)[c]);
            for (std::size_t i = 0; i < kMapCells; ++i)
                for (int c = 0; c < model.channels(); ++c) ASSERT_NEAR(updated[i][c], after[i][c], 1e-5f) << i;
            EXPECT_NEAR(model.errorFromSum(model.sumOfSquares(updated)), model.error(target, *changed), 1e-6);
        }
    }
}

}  // namespace
