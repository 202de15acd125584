/*
 * Checks how classifyCells turns sampled colours into colour codes, in monochrome and in colour
 * mode. A test fills the samples, often fills the grid with a marker code first, classifies, and
 * reads cells back. Cells on the screen, columns 1 to 127 and rows 1 to 63, end up blank when no
 * rule matches, while column 128 and row 64 keep what they held. The grid therefore carries state
 * from one call to the next, which some tests avoid with a new fixture and others rely on.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tavorin/tavorin.h"

using namespace tavorin;

namespace {

struct Fixture {
    std::unique_ptr<SampleBuffer> samples = std::make_unique<SampleBuffer>();
    std::unique_ptr<ScreenGrid> grid = std::make_unique<ScreenGrid>();

    // Samples are indexed from 1 up to and including the limits; index 0 is left alone.
    void fillSamples(Rgb c) {
        for (int x = 1; x <= kSampledColumns; ++x)
            for (int y = 1; y <= kSampledRows; ++y) (*samples)[x][y] = {c.r, c.g, c.b};
    }
    // Covers index 0 and the margins too, so a cell that classifyCells never writes still shows
    // the marker.
    void fillGrid(ColourCode code) {
        for (auto& column : *grid) column.fill(code);
    }
};

struct ColourCase {
    const char* name;
    Rgb rgb;
    ColourCode monochrome;  // -1: no rule matches, the cell keeps its code
    ColourCode colour;
};

// Stands for "no rule" in the table only and is never expected in a grid: the test turns it into
// blank or the marker, depending on the cell.
constexpr ColourCode kKeep = -1;

// In monochrome, a colour with no channel above 135 is blue, pure white is blank and the rest
// match nothing. Colour mode also looks at which channel leads: {135, 135, 136} matches nothing in
// monochrome but is blue here, and {100, 50, 0} turns from blue to orange. A tie of blue with the
// largest channel matches nothing unless the colour is dark: {0, 136, 136} is kept, {0, 128, 128}
// is blue.
const ColourCase kCases[] = {
    {"black", {0, 0, 0}, kBlue, kBlue},
    {"white", {255, 255, 255}, kBlank, kBlank},
    {"pure red", {255, 0, 0}, kKeep, kOrange},
    {"pure green", {0, 255, 0}, kKeep, kGreen},
    {"pure blue", {0, 0, 255}, kKeep, kBlue},
    {"window grey", {192, 192, 192}, kKeep, kKeep},
    {"preview blue", {0, 64, 128}, kBlue, kBlue},
    {"preview green", {0, 128, 0}, kBlue, kGreen},
    {"preview orange", {255, 128, 64}, kKeep, kOrange},
    {"preview blank", {191, 191, 191}, kKeep, kKeep},
    {"mid grey", {128, 128, 128}, kBlue, kBlue},
    {"yellow", {255, 255, 0}, kKeep, kOrange},
    {"cyan", {0, 255, 255}, kKeep, kKeep},
    {"magenta", {255, 0, 255}, kKeep, kKeep},
    {"grey at the limit", {135, 135, 135}, kBlue, kBlue},
    {"grey past the limit", {136, 136, 136}, kKeep, kKeep},
    {"one channel past", {135, 135, 136}, kKeep, kBlue},
    {"dark red", {135, 0, 0}, kBlue, kBlue},
    {"red past the limit", {136, 0, 0}, kKeep, kOrange},
    {"dark green", {0, 135, 0}, kBlue, kGreen},
    {"green past the limit", {0, 136, 0}, kKeep, kGreen},
    {"dark blue", {0, 0, 135}, kBlue, kBlue},
    {"blue past the limit", {0, 0, 136}, kKeep, kBlue},
    {"dark orange", {100, 50, 0}, kBlue, kOrange},
    {"dark olive", {100, 100, 50}, kBlue, kOrange},
    {"yellow-green", {100, 200, 50}, kKeep, kGreen},
    {"near-white", {255, 255, 254}, kKeep, kOrange},
    {"light teal", {0, 136, 136}, kKeep, kKeep},
    {"light purple", {136, 0, 136}, kKeep, kKeep},
    {"pink", {200, 50, 100}, kKeep, kOrange},
    {"dark teal", {0, 128, 128}, kBlue, kBlue},
    {"dark purple", {128, 0, 128}, kBlue, kBlue},
    {"dark red strictly largest", {100, 0, 0}, kBlue, kBlue},
    {"green largest, blue smallest", {100, 200, 50}, kKeep, kGreen},
    {"red equals green above blue", {200, 200, 100}, kKeep, kOrange},
};

// Each colour is classified from a grid holding a marker code, so that "no
// rule" shows as the marker surviving in column 128 and row 64 and as blank on
// the screen.
TEST(Classify, ColourTableInBothModes) {
    for (const auto& c : kCases) {
        for (auto mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
            // A new grid for each mode, since a code left in the margins by the first would pass
            // for the marker in the second.
            Fixture f;
            f.fillGrid(kOrange);
            f.fillSamples(c.rgb);
            classifyCells(*f.samples, {.mode = mode}, *f.grid);
            const ColourCode want = mode == DisplayMode::Monochrome ? c.monochrome : c.colour;
            const char* modeName = mode == DisplayMode::Monochrome ? "monochrome" : "colour";
            // Where orange itself is expected, the margins look the same as with no rule; this
            // screen cell tells the two apart, being blank only in the latter case.
            EXPECT_EQ((*f.grid)[40][20], want == kKeep ? kBlank : want) << c.name << " " << modeName;
            EXPECT_EQ((*f.grid)[128][64], want == kKeep ? kOrange : want) << c.name << " " << modeName;
            EXPECT_EQ((*f.grid)[128][5], want == kKeep ? kOrange : want) << c.name << " " << modeName;
            EXPECT_EQ((*f.grid)[5][64], want == kKeep ? kOrange : want) << c.name << " " << modeName;
        }
    }
}

// The fixture can serve both modes because cell (1, 1) is on the screen, where each call either
// writes a code or leaves blank. The counter is an int, as an 8-bit one would wrap at 255 and
// never end the loop.
TEST(Classify, EveryGreyLevel) {
    for (int v = 0; v <= 255; ++v) {
        Fixture f;
        const auto u = static_cast<std::uint8_t>(v);
        f.fillSamples({u, u, u});
        for (auto mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
            classifyCells(*f.samples, {.mode = mode}, *f.grid);
            EXPECT_EQ((*f.grid)[1][1], v <= DARK_LIMIT ? kBlue : kBlank) << v;
        }
    }
}

TEST(Classify, BackgroundClearsScreenAndKeepsMargins) {
    for (auto mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
        Fixture f;
        f.fillGrid(kOrange);
        f.fillSamples(kWindowBackground);
        classifyCells(*f.samples, {.mode = mode}, *f.grid);
        for (int x = 0; x < kGridColumns; ++x) {
            for (int y = 0; y < kGridRows; ++y) {
                const bool screen = x >= 1 && x <= 127 && y >= 1 && y <= 63;
                EXPECT_EQ((*f.grid)[x][y], screen ? kBlank : kOrange) << x << "," << y;
            }
        }
    }
}

// Unlike the background, white matches a rule, so blank is also written to column 128 and row 64.
// Index 0 is not sampled and keeps the marker.
TEST(Classify, WhiteBlanksEverySampledCellButNotTheOuterMargin) {
    Fixture f;
    f.fillGrid(kOrange);
    f.fillSamples({255, 255, 255});
    classifyCells(*f.samples, {.mode = DisplayMode::Colour}, *f.grid);
    for (int x = 0; x < kGridColumns; ++x) {
        for (int y = 0; y < kGridRows; ++y) {
            const bool sampled = x >= 1 && y >= 1 && y <= 64;
            EXPECT_EQ((*f.grid)[x][y], sampled ? kBlank : kOrange) << x << "," << y;
        }
    }
}

TEST(Classify, MonochromeAfterColourKeepsGreenInMargins) {
    Fixture f;
    f.fillSamples({0, 255, 0});
    classifyCells(*f.samples, {.mode = DisplayMode::Colour}, *f.grid);
    EXPECT_EQ((*f.grid)[10][10], kGreen);
    // Full green is too bright for the dark rule and matches nothing in monochrome, so the margins
    // still hold the first call's green.
    classifyCells(*f.samples, {.mode = DisplayMode::Monochrome}, *f.grid);
    EXPECT_EQ((*f.grid)[10][10], kBlank);
    EXPECT_EQ((*f.grid)[127][63], kBlank);
    EXPECT_EQ((*f.grid)[128][10], kGreen);
    EXPECT_EQ((*f.grid)[10][64], kGreen);
    EXPECT_EQ((*f.grid)[128][64], kGreen);
}

// Green 128 is within the dark limit, so here the monochrome call does overwrite the margins: a
// rule that matches writes there as well.
TEST(Classify, DarkGreenDependsOnMode) {
    Fixture f;
    f.fillSamples({0, 128, 0});
    classifyCells(*f.samples, {.mode = DisplayMode::Colour}, *f.grid);
    EXPECT_EQ((*f.grid)[128][64], kGreen);
    EXPECT_EQ((*f.grid)[1][1], kGreen);
    classifyCells(*f.samples, {.mode = DisplayMode::Monochrome}, *f.grid);
    EXPECT_EQ((*f.grid)[128][64], kBlue);
    EXPECT_EQ((*f.grid)[1][1], kBlue);
}

// The cells to the left and above are checked too, so an index off by one or swapped would show.
TEST(Classify, EachCellFromItsOwnSample) {
    Fixture f;
    f.fillSamples({255, 255, 255});
    (*f.samples)[7][9] = {0, 0, 0};
    (*f.samples)[8][9] = {255, 0, 0};
    classifyCells(*f.samples, {.mode = DisplayMode::Colour}, *f.grid);
    EXPECT_EQ((*f.grid)[7][9], kBlue);
    EXPECT_EQ((*f.grid)[8][9], kOrange);
    EXPECT_EQ((*f.grid)[6][9], kBlank);
    EXPECT_EQ((*f.grid)[7][8], kBlank);
}

}  // namespace
