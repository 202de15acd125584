// The picture options between a frame and its screen: fit geometry,
// placement, dark limit and inversion, nearest colours and error diffusion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "colour_space.h"
#include "picture.h"
#include "screen_grid.h"
#include "tavorin/tavorin.h"

using namespace tavorin;

namespace {

// With one colour in every pixel, each cell that shows the picture has the same right answer, so a
// test can check a whole screen with one count.
std::unique_ptr<Picture> flat(Rgb c) {
    auto picture = std::make_unique<Picture>();
    picture->fill(c);
    return picture;
}

// A deterministic photo-like frame: smooth gradients plus a hashed grain.
std::unique_ptr<Picture> textured() {
    auto picture = std::make_unique<Picture>();
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            // Unsigned arithmetic wraps, so the hash is well defined and the same on each run; the
            // recorded digests below depend on that.
            const std::uint32_t h = (x * 2654435761u) ^ (y * 40503u);
            // The top five bits give a grain of 0..31. At pixel (1, 0) the hash is 2654435761, the
            // grain 19 and the red 2 + 19 = 21. Near the right edge the red can pass 255, as 252 +
            // 31 does, and the cast wraps it to 27.
            const auto grain = static_cast<int>(h >> 27);
            (*picture)[y * kPictureWidth + x] = {static_cast<std::uint8_t>(2 * x + grain),
                                                 static_cast<std::uint8_t>(4 * y),
                                                 static_cast<std::uint8_t>(255 - 2 * x)};
        }
    return picture;
}

// Cells that renderScreen does not touch come back orange, not blank. Tests that look at the
// grid's outer margins must allow for that, and one below uses it to prove that they were left
// alone.
std::unique_ptr<ScreenGrid> render(const Picture& picture, const ScreenOptions& options,
                                   const PixelArea& content = kWholePicture) {
    auto grid = std::make_unique<ScreenGrid>();
    for (auto& column : *grid) column.fill(kOrange);  // renderScreen must set every sampled cell
    renderScreen(picture, content, options, *grid);
    return grid;
}

// Counts only the 127 by 63 screen cells, so a full screen is 8001. Column 128 and row 64 are
// sampled but not counted here.
int count(const ScreenGrid& grid, ColourCode code) {
    int n = 0;
    for (int x = 1; x <= kScreenColumns; ++x)
        for (int y = 1; y <= kScreenRows; ++y) n += grid[x][y] == code;
    return n;
}

// Placement::Screen is the default of this helper, not of ScreenOptions. It lets the picture cover
// all 8001 screen cells, so that a flat picture can be expected to give a full count.
ScreenOptions options(DisplayMode mode, Placement placement = Placement::Screen) {
    ScreenOptions o;
    o.mode = mode;
    o.placement = placement;
    return o;
}

// ---- Fit ------------------------------------------------------------------

TEST(PlanFit, WorkedByHand) {
    struct Case {
        const char* name;
        Fit fit;
        unsigned long width, height;
        // Areas are x, y, width and height. source is the part of the image that is used, and
        // frame the part of the 127 by 63 frame that it fills.
        PixelArea source, frame;
    };
    // Contain scales 254x63 to 127 wide and 31.5 high, rounded to 32, which leaves 31 rows and
    // puts the top at 15. Cover keeps 63 * 127 / 63 = 127 of the 254 columns and starts at 63,
    // half of the other 127 rounded down. For the 63x126 image it keeps 63 * 63 / 127 = 31.25
    // rows, rounded to 31. A size that would round to 0, such as 127 / 65535, is held at 1.
    const Case cases[] = {
        {"stretch squeezes", Fit::Stretch, 254, 63, {0, 0, 254, 63}, kWholePicture},
        {"contain: bands above and below", Fit::Contain, 254, 63, {0, 0, 254, 63}, {0, 15, 127, 32}},
        {"contain: bands left and right", Fit::Contain, 63, 126, {0, 0, 63, 126}, {47, 0, 32, 63}},
        {"cover crops columns", Fit::Cover, 254, 63, {63, 0, 127, 63}, kWholePicture},
        {"cover crops rows", Fit::Cover, 63, 126, {0, 47, 63, 31}, kWholePicture},
        {"the frame's shape is left whole", Fit::Cover, 254, 126, {0, 0, 254, 126}, kWholePicture},
        {"the frame's shape under contain", Fit::Contain, 381, 189, {0, 0, 381, 189}, kWholePicture},
        {"a frame-sized picture", Fit::Contain, 127, 63, {0, 0, 127, 63}, kWholePicture},
        {"a thin line keeps one row", Fit::Contain, 65535, 1, {0, 0, 65535, 1}, {0, 31, 127, 1}},
        {"a thin column under cover", Fit::Cover, 1, 1000, {0, 499, 1, 1}, kWholePicture},
    };
    for (const Case& c : cases) {
        const FitPlan plan = planFit(c.fit, c.width, c.height);
        EXPECT_EQ(plan.source, c.source) << c.name;
        EXPECT_EQ(plan.frame, c.frame) << c.name;
    }
}

// ---- Placement -------------------------------------------------------------

TEST(Placement, ScreenDrawsEveryPixelOneCellDownAndRight) {
    // Only the first and the last pixel are black, so the two blue cells show where the corners of
    // the picture land, and the count shows that nothing else was inked.
    auto picture = flat({255, 255, 255});
    (*picture)[0] = {0, 0, 0};
    (*picture)[kPictureWidth * kPictureHeight - 1] = {0, 0, 0};
    const auto screen = render(*picture, options(DisplayMode::Monochrome, Placement::Screen));
    EXPECT_EQ((*screen)[1][1], kBlue);
    EXPECT_EQ((*screen)[127][63], kBlue);
    EXPECT_EQ(count(*screen, kBlue), 2);

    // The window's placement: pixel (0, 0) is unread, (1, 1) is at cell (1, 1).
    (*picture)[kPictureWidth + 1] = {0, 0, 0};
    const auto window = render(*picture, options(DisplayMode::Monochrome, Placement::Window));
    EXPECT_EQ((*window)[1][1], kBlue);
    EXPECT_EQ((*window)[126][62], kBlue);
    // Three pixels are black by now but two cells are blue: pixel (0, 0) has no cell, and the
    // background beyond the picture adds no ink.
    EXPECT_EQ(count(*window, kBlue), 2);
}

TEST(Placement, CellsShowingAnArea) {
    // Corners are inclusive. The window's placement loses pixel row 0 and column 0, so 127 by 63
    // pixels show in cells 1..126 and 1..62.
    const CellArea window = cellsShowing(kWholePicture, Placement::Window);
    EXPECT_EQ((std::array{window.x1, window.y1, window.x2, window.y2}), (std::array{1, 1, 126, 62}));
    // The screen's placement adds one to each pixel position: rows 15..46 of the content are shown
    // in cell rows 16..47.
    const CellArea screen = cellsShowing({0, 15, 127, 32}, Placement::Screen);
    EXPECT_EQ((std::array{screen.x1, screen.y1, screen.x2, screen.y2}), (std::array{1, 16, 127, 47}));
}

// Whatever the options, a cell that shows no pixel of the picture itself
// (the window's last row and column, a contain margin, column 128 and row
// 64) is blank, and every cell outside the content is left so.
TEST(Placement, MarginsStayBlankUnderEveryOption) {
    const auto black = flat({0, 0, 0});
    // A contain band: the content covers the full width but only rows 15..46, so there are margins
    // above and below it as well as at the far edges.
    const PixelArea content{0, 15, 127, 32};
    // Inversion turns light cells into ink, so a margin that was classified like a picture cell
    // would come out blue.
    ScreenOptions inverted = options(DisplayMode::Monochrome, Placement::Window);
    inverted.invert = true;
    // With the limit at 255 the background grey of 192 counts as dark, so the margin stays blank
    // only if it is kept out of the classification.
    ScreenOptions lenient = options(DisplayMode::Monochrome, Placement::Window);
    lenient.threshold = 255;
    ScreenOptions nearest = options(DisplayMode::Colour, Placement::Window);
    nearest.colours = ColourMatch::Nearest;
    // Error diffusion adds another way to go wrong: the error of the black content must not be
    // carried into the cells around it.
    ScreenOptions dithered = options(DisplayMode::Colour, Placement::Screen);
    dithered.dither = Dither::FloydSteinberg;
    for (const ScreenOptions& o : {inverted, lenient, nearest, dithered}) {
        const CellArea cells = cellsShowing(content, o.placement);
        const auto grid = render(*black, o, content);
        // Runs to column 128 and row 64, past the screen, because those cells are sampled too and
        // must be blank as well.
        for (int x = 1; x <= kSampledColumns; ++x)
            for (int y = 1; y <= kSampledRows; ++y) {
                const bool shown = x >= cells.x1 && x <= cells.x2 && y >= cells.y1 && y <= cells.y2;
                if (!shown) {
                    ASSERT_EQ((*grid)[x][y], kBlank) << x << "," << y;
                }
            }
    }
    // And the window's placement of a whole frame under a limit that takes
    // its background grey as dark: the last column and row stay blank.
    const auto grid = render(*black, lenient);
    EXPECT_EQ((*grid)[127][30], kBlank);
    EXPECT_EQ((*grid)[30][63], kBlank);
    // The last pixel of the picture does get ink, so the two blanks above are not just the result
    // of an empty grid.
    EXPECT_EQ((*grid)[126][62], kBlue);
}

// ---- Defaults ----------------------------------------------------------------

TEST(RenderScreen, DefaultsGiveTheWindowsScreen) {
    // Builds each screen in two ways, once with samplePicture and classifyCells and once with
    // renderScreen, and asks for the same cells.
    const auto picture = textured();
    for (const DisplayMode mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
        auto samples = std::make_unique<SampleBuffer>();
        auto want = std::make_unique<ScreenGrid>();
        samplePicture(*picture, *samples);
        classifyCells(*samples, {.mode = mode}, *want);
        // Made directly and not with options(), which would set Placement::Screen: apart from the
        // mode, the defaults are what is being tested.
        ScreenOptions o;
        o.mode = mode;
        const auto got = render(*picture, o);
        // The comparison stops at the sampled cells because the margins differ by design: render
        // fills its grid with orange first, while want starts from zeros.
        for (int x = 1; x <= kSampledColumns; ++x)
            for (int y = 1; y <= kSampledRows; ++y) ASSERT_EQ((*got)[x][y], (*want)[x][y]) << x << "," << y;
    }
}

// ---- Dark limit and inversion --------------------------------------------------

TEST(RenderScreen, ThresholdAndInvertAtTheBoundaries) {
    struct Case {
        DisplayMode mode;
        int threshold;
        Rgb colour;
        bool invert;
        ColourCode want;
    };
    constexpr auto M = DisplayMode::Monochrome, C = DisplayMode::Colour;
    // The limit is inclusive: at 135 a grey of 135 is ink and 136 is not. All three channels must
    // be within it, so {200, 201, 200} is blank at 200. White stays blank even at 255, where 254
    // is still ink. Inversion swaps the two results, so white at 255 becomes blue. In Colour a hue
    // goes before the limit: {150, 100, 50} is orange although each channel is below 200.
    const Case cases[] = {
        {M, 135, {135, 135, 135}, false, kBlue},   {M, 135, {136, 136, 136}, false, kBlank},
        {M, 135, {135, 135, 135}, true, kBlank},   {M, 135, {136, 136, 136}, true, kBlue},
        {M, 0, {0, 0, 0}, false, kBlue},           {M, 0, {1, 1, 1}, false, kBlank},
        {M, 0, {0, 0, 0}, true, kBlank},           {M, 0, {1, 1, 1}, true, kBlue},
        {M, 255, {254, 254, 254}, false, kBlue},   {M, 255, {255, 255, 255}, false, kBlank},
        {M, 255, {254, 254, 254}, true, kBlank},   {M, 255, {255, 255, 255}, true, kBlue},
        {M, 200, {200, 0, 200}, false, kBlue},     {M, 200, {200, 201, 200}, false, kBlank},
        {C, 200, {200, 200, 200}, false, kBlue},   {C, 199, {200, 200, 200}, false, kBlank},
        {C, 0, {0, 0, 0}, false, kBlue},           {C, 255, {255, 255, 255}, false, kBlank},
        {C, 255, {254, 254, 254}, false, kBlue},   {C, 200, {150, 100, 50}, false, kOrange},
    };
    for (const Case& c : cases) {
        ScreenOptions o = options(c.mode);
        o.threshold = c.threshold;
        o.invert = c.invert;
        const auto grid = render(*flat(c.colour), o);
        const std::string what = std::string(c.mode == M ? "monochrome" : "colour") + " limit " +
                                 std::to_string(c.threshold) + " colour " + std::to_string(c.colour.r) + "," +
                                 std::to_string(c.colour.g) + "," + std::to_string(c.colour.b) +
                                 (c.invert ? " inverted" : "");
        EXPECT_EQ(count(*grid, c.want), kScreenColumns * kScreenRows) << what;
    }
}

// ---- Nearest colours -------------------------------------------------------------

TEST(RenderScreen, NearestColours) {
    struct Case {
        Rgb colour;
        ColourCode want;
    };
    // Each colour must go to one of four codes. Black and pure red have no code of their own and
    // are expected at blue and orange.
    const Case cases[] = {
        {{255, 255, 255}, kBlank}, {{0, 0, 0}, kBlue},       {{0, 64, 128}, kBlue},
        {{0, 128, 0}, kGreen},     {{255, 128, 64}, kOrange}, {{255, 0, 0}, kOrange},
        {{240, 220, 200}, kBlank},  // light beige, orange under the rules
        {{60, 170, 60}, kGreen},   {{40, 90, 200}, kBlue},
    };
    for (const Case& c : cases) {
        ScreenOptions o = options(DisplayMode::Colour);
        o.colours = ColourMatch::Nearest;
        // The channels are bytes, which a stream would print as characters; int() makes the
        // failure message show numbers.
        EXPECT_EQ(count(*render(*flat(c.colour), o), c.want), kScreenColumns * kScreenRows)
            << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
    }
}

// ---- Error diffusion ---------------------------------------------------------------

constexpr Dither kKernels[] = {Dither::Atkinson, Dither::FloydSteinberg};

// The two ends must come out solid, with not one stray cell among the 8001, and inversion must
// swap them exactly.
TEST(Dither, BlackIsAllInkAndWhiteNone) {
    constexpr int kCells = kScreenColumns * kScreenRows;
    for (const Dither kernel : kKernels)
        for (const bool invert : {false, true}) {
            ScreenOptions o = options(DisplayMode::Monochrome);
            o.dither = kernel;
            o.invert = invert;
            EXPECT_EQ(count(*render(*flat({0, 0, 0}), o), kBlue), invert ? 0 : kCells);
            EXPECT_EQ(count(*render(*flat({255, 255, 255}), o), kBlue), invert ? kCells : 0);
        }
}

// Returns a share from 0 to 1. The flat picture covers every counted cell, so the share depends
// only on the grey and the options. The divisor is a double because dividing two ints would give 0
// for anything less than a full screen.
double inkShare(std::uint8_t grey, Dither kernel, Light light, bool invert = false) {
    ScreenOptions o = options(DisplayMode::Monochrome);
    o.dither = kernel;
    o.light = light;
    o.invert = invert;
    return count(*render(*flat({grey, grey, grey}), o), kBlue) / double(kScreenColumns * kScreenRows);
}

// Every flat grey gets as much ink as it looks dark, given that blank is
// white and ink the preview's blue: (1 - L) / (1 - L_ink), L its sRGB value.
// Floyd-Steinberg hands on all of the error and keeps this within 2 points
// for every grey. Atkinson hands on three quarters, so greys drift towards
// the nearer end (by up to 11 points, around greys 90 and 220): it is held to
// 2 points only around the middle tone, and everywhere to a share that never
// grows as the grey gets lighter.
TEST(Dither, FlatGreyInkShareIsHowDarkItLooks) {
    const double ink = perceivedLightness(linearRgb(kCellColours[kBlue]));
    for (const Dither kernel : kKernels) {
        const char* name = kernel == Dither::Atkinson ? "atkinson " : "floyd-steinberg ";
        // Holds the share of the grey before; 1 is the largest possible, so black passes the first
        // comparison whatever its share.
        double darker = 1;
        for (int grey = 0; grey <= 255; ++grey) {
            const double l = grey / 255.0;
            // Greys darker than the ink itself would need more than full cover: for black the
            // quotient is 1 / (1 - ink), above 1, and is held at 1.
            const double want = std::clamp((1 - l) / (1 - ink), 0.0, 1.0);
            const double share = inkShare(std::uint8_t(grey), kernel, Light::Perceptual);
            if (kernel == Dither::FloydSteinberg || (grey >= 143 && grey <= 177)) {
                EXPECT_NEAR(share, want, 0.02) << name << grey;
            }
            // The slack of 0.005 is about 40 of the 8001 cells, room for small shifts of the
            // pattern between neighbouring greys.
            EXPECT_LE(share, darker + 0.005) << name << grey;
            darker = share;
            // Samples six greys, 0, 51, 102, 153, 204 and 255. One cell is a share of about
            // 0.000125, so a tolerance of 1e-9 allows only for rounding: the inverted screen must
            // have exactly the remaining cells inked.
            if (grey % 51 == 0) {
                EXPECT_NEAR(inkShare(std::uint8_t(grey), kernel, Light::Perceptual, true), 1 - share, 1e-9) << grey;
            }
        }
    }
}

// In linear light, as in earlier releases, a flat grey comes out with as
// much ink as it is dark in linear light, ink being black (Atkinson again
// only around the middle tone).
TEST(Dither, LinearLightInkShareIsTheLinearDarkness) {
    struct Case {
        Dither kernel;
        std::uint8_t grey;
    };
    const Case cases[] = {
        {Dither::FloydSteinberg, 20}, {Dither::FloydSteinberg, 60},  {Dither::FloydSteinberg, 128},
        {Dither::FloydSteinberg, 188}, {Dither::FloydSteinberg, 240}, {Dither::Atkinson, 180},
        {Dither::Atkinson, 188},      {Dither::Atkinson, 196},
    };
    for (const Case& c : cases)
        for (const bool invert : {false, true}) {
            // For grey 188 the linear light is about 0.50, so about half of the cells should be
            // inked, inverted or not. That is the middle tone around which the Atkinson cases lie.
            const double dark = 1.0 - linearFromSrgb(c.grey);
            EXPECT_NEAR(inkShare(c.grey, c.kernel, Light::Linear, invert), invert ? 1 - dark : dark, 0.02)
                << (c.kernel == Dither::Atkinson ? "atkinson " : "floyd-steinberg ") << int(c.grey)
                << (invert ? " inverted" : "");
        }
}

// Linear light draws exactly the screens of earlier releases: digests of
// their screens for a textured frame, taken before perceived lightness.
TEST(Dither, LinearLightKeepsTheScreensOfEarlierReleases) {
    struct Case {
        DisplayMode mode;
        Dither kernel;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {DisplayMode::Monochrome, Dither::Atkinson, 0xf07f87c2e2b5a163ull},
        {DisplayMode::Monochrome, Dither::FloydSteinberg, 0x073b65ed2f922695ull},
        {DisplayMode::Colour, Dither::Atkinson, 0xb989e8c88f68acafull},
        {DisplayMode::Colour, Dither::FloydSteinberg, 0x2f40e2ff05d63551ull},
    };
    for (const Case& c : cases) {
        ScreenOptions o = options(c.mode);
        o.dither = c.kernel;
        o.light = Light::Linear;
        // The content leaves a margin on each side, since 3 + 120 and 2 + 58 stop short of 127 and
        // 63, so the digests also cover how margins are treated.
        const auto grid = render(*textured(), o, {3, 2, 120, 58});
        // The start value, the order of the loops and each byte of textured() enter the digest.
        // Changing one of them makes the four recorded values useless, even if the drawing has not
        // changed.
        std::uint64_t digest = 1469598103934665603ull;  // FNV-1a over the cells x 1..128, y 1..64
        for (int x = 1; x <= kSampledColumns; ++x)
            for (int y = 1; y <= kSampledRows; ++y) {
                digest ^= static_cast<std::uint64_t>((*grid)[x][y]);
                // The product wraps modulo 2 to the 64th, as unsigned arithmetic does, and makes
                // the position of a cell count as well as its code.
                digest *= 1099511628211ull;
            }
        EXPECT_EQ(digest, c.digest) << int(c.mode) << " " << int(c.kernel);
    }
}

// A colour that a cell can show exactly leaves no error to hand on, so no cell of another colour
// may appear anywhere.
TEST(Dither, FlatPreviewColourGivesThatColourEverywhere) {
    const std::pair<Rgb, ColourCode> cases[] = {
        {kCellColours[kBlue], kBlue}, {kCellColours[kGreen], kGreen}, {kCellColours[kOrange], kOrange},
        {kPaper, kBlank}};
    for (const Dither kernel : kKernels)
        for (const auto& [colour, code] : cases) {
            ScreenOptions o = options(DisplayMode::Colour);
            o.dither = kernel;
            EXPECT_EQ(count(*render(*flat(colour), o), code), kScreenColumns * kScreenRows) << code;
        }
}

TEST(Dither, DeterministicAndOnlyOnTheCellsThatShowThePicture) {
    const auto picture = textured();
    const PixelArea content{20, 10, 80, 40};
    for (const Dither kernel : kKernels)
        for (const DisplayMode mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
            ScreenOptions o = options(mode, Placement::Window);
            o.dither = kernel;
            // The same input is drawn twice into separate grids, so anything kept from the first
            // call would show as a difference.
            const auto first = render(*picture, o, content), second = render(*picture, o, content);
            int inked = 0;
            for (int x = 0; x < kGridColumns; ++x)
                for (int y = 0; y < kGridRows; ++y) {
                    ASSERT_EQ((*first)[x][y], (*second)[x][y]) << x << "," << y;
                    const bool sampled = x >= 1 && x <= kSampledColumns && y >= 1 && y <= kSampledRows;
                    // In the window's placement a cell shows the pixel of the same number, so
                    // content at 20, 10 of size 80 by 40 is in columns 20..99 and rows 10..49.
                    const bool shown = x >= 20 && x < 100 && y >= 10 && y < 50;
                    // The outer margins are tested first because they are not shown either, but
                    // must still hold the orange from render, while unshown cells inside the
                    // sampled area must be blank.
                    if (!sampled) EXPECT_EQ((*first)[x][y], kOrange) << x << "," << y;  // untouched
                    else if (!shown) EXPECT_EQ((*first)[x][y], kBlank) << x << "," << y;
                    else inked += (*first)[x][y] != kBlank;
                }
            // Without this, a renderer that left the whole content blank would pass.
            EXPECT_GT(inked, 0);
        }
}

}  // namespace
