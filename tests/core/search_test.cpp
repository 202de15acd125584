// The best screen within a size: the program written for the searched screen
// fits exactly as it is counted, the search never does worse than what it
// starts from, and it gives the same screen whatever came before.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "synthetic_photo.h"
#include "tavorin/tavorin.h"

using namespace tavorin;

namespace {

std::unique_ptr<Picture> photo() {
    const synthetic::RgbImage image = synthetic::photo(kPictureWidth, kPictureHeight, 7);
    auto picture = std::make_unique<Picture>();
    for (std::size_t i = 0; i < picture->size(); ++i)
        (*picture)[i] = {image.rgb[3 * i], image.rgb[3 * i + 1], image.rgb[3 * i + 2]};
    return picture;
}

ScreenOptions dithered(DisplayMode mode, Dither dither = Dither::FloydSteinberg) {
    ScreenOptions o;
    o.mode = mode;
    o.placement = Placement::Screen;
    o.dither = dither;
    o.colours = ColourMatch::Nearest;
    return o;
}

struct Fitted {
    std::unique_ptr<Screen> screen = std::make_unique<Screen>();
    ScreenFit fit;
};

Fitted fitted(const Picture& picture, const ScreenOptions& options, const ProgramSettings& settings,
              std::optional<std::size_t> maxSize, ColourCode before = kBlank) {
    Fitted f;
    for (int x = 1; x <= kScreenColumns; ++x)
        for (int y = 1; y <= kScreenRows; ++y) (*f.screen)(x, y) = before;
    f.fit = renderScreen(picture, kWholePicture, options, settings, maxSize, *f.screen);
    return f;
}

std::size_t writtenSize(const Screen& screen, const ProgramSettings& settings) {
    return makeProgramFile(screen, settings, "PHOTO").storedSize;
}

struct SizeCase {
    const char* name;
    DisplayMode mode;
    ProgramSettings settings;
    std::size_t maxSize;
};

// Sizes well under what Floyd-Steinberg takes (about 9,000 bytes in
// Monochrome, 30,000 in Colour), so that every case has to search.
const SizeCase kSizeCases[] = {
    {"MonochromeText", DisplayMode::Monochrome, {ProgramFormat::Text, false, false}, 3000},
    {"MonochromeOptimisedCat", DisplayMode::Monochrome, {ProgramFormat::Cat, true, true}, 3000},
    {"ColourText", DisplayMode::Colour, {ProgramFormat::Text, false, false}, 5000},
    {"ColourOptimisedCat", DisplayMode::Colour, {ProgramFormat::Cat, true, true}, 5000},
    {"ColourOptimisedText", DisplayMode::Colour, {ProgramFormat::Text, true, true}, 1200},
};

class SizeTarget : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeTarget, TheWrittenProgramFitsAndIsTheSizeReported) {
    const SizeCase& c = GetParam();
    const auto picture = photo();
    const Fitted f = fitted(*picture, dithered(c.mode), c.settings, c.maxSize);
    ASSERT_EQ(f.fit.outcome, FitOutcome::Searched);
    EXPECT_EQ(f.fit.storedSize, writtenSize(*f.screen, c.settings));
    EXPECT_LE(f.fit.storedSize, c.maxSize);
    // It spends the size: all but a tenth of it (a few percent on photos),
    // or the search stopped short of it.
    EXPECT_GE(f.fit.storedSize, c.maxSize - c.maxSize / 10);
    EXPECT_GT(f.fit.error, 0);
}

INSTANTIATE_TEST_SUITE_P(Search, SizeTarget, testing::ValuesIn(kSizeCases),
                         [](const testing::TestParamInfo<SizeCase>& p) { return std::string(p.param.name); });

TEST(Search, RefusesOnlyWhenNotEvenABlankScreenFits) {
    const auto picture = photo();
    const ProgramSettings cat{ProgramFormat::Cat, true, true};
    const std::size_t setupOnly = writtenSize(Screen{}, cat);
    const Fitted refused = fitted(*picture, dithered(DisplayMode::Colour), cat, setupOnly - 1, kOrange);
    EXPECT_EQ(refused.fit.outcome, FitOutcome::NothingFits);
    EXPECT_EQ(writtenSize(*refused.screen, cat), setupOnly);  // the screen is blank

    const Fitted blank = fitted(*picture, dithered(DisplayMode::Monochrome), cat, setupOnly);
    EXPECT_EQ(blank.fit.outcome, FitOutcome::Searched);
    EXPECT_EQ(blank.fit.storedSize, setupOnly);
}

TEST(Search, TheSameScreenWhateverTheScreenHeldBefore) {
    const auto picture = photo();
    const ProgramSettings optimised{ProgramFormat::Text, false, true};
    const Fitted a = fitted(*picture, dithered(DisplayMode::Colour), optimised, 4000, kBlank);
    const Fitted b = fitted(*picture, dithered(DisplayMode::Colour), optimised, 4000, kGreen);
    EXPECT_TRUE(*a.screen == *b.screen);
    EXPECT_EQ(a.fit.error, b.fit.error);
}

// --dither search: better than Floyd-Steinberg and never larger, as the
// plain program counts it (renderScreen without a size, in both modes) and
// as an optimised CAT file counts it.
TEST(Search, DitherSearchBeatsFloydSteinbergWithinItsBytes) {
    const auto picture = photo();
    struct Case {
        DisplayMode mode;
        ProgramSettings settings;
    };
    for (const Case& c : {Case{DisplayMode::Monochrome, {}}, Case{DisplayMode::Colour, {}},
                          Case{DisplayMode::Monochrome, {ProgramFormat::Cat, true, true}}}) {
        SCOPED_TRACE(c.mode == DisplayMode::Colour ? "colour" : c.settings.optimise ? "optimised" : "monochrome");
        const Fitted fs = fitted(*picture, dithered(c.mode), c.settings, std::nullopt);
        ASSERT_EQ(fs.fit.outcome, FitOutcome::AsChosen);
        const Fitted search = fitted(*picture, dithered(c.mode, Dither::Search), c.settings, std::nullopt);
        ASSERT_EQ(search.fit.outcome, FitOutcome::Searched);
        EXPECT_LE(search.fit.storedSize, fs.fit.storedSize);
        EXPECT_EQ(search.fit.storedSize, writtenSize(*search.screen, c.settings));
        EXPECT_LT(search.fit.error, fs.fit.error);
        if (c.settings.optimise) continue;
        // Without settings, renderScreen writes the plain program's screen.
        auto plain = std::make_unique<Screen>();
        renderScreen(*picture, kWholePicture, dithered(c.mode, Dither::Search), *plain);
        EXPECT_TRUE(*plain == *search.screen);
    }
}

// A screen that fits, or one the search does not make (the window's rules,
// an inverted one), is the screen the options choose, whatever the size.
TEST(Search, OtherwiseTheScreenAsChosen) {
    const auto picture = photo();
    ScreenOptions rules;
    rules.mode = DisplayMode::Colour;
    ScreenOptions inverted = dithered(DisplayMode::Monochrome);
    inverted.invert = true;
    for (const auto& [options, maxSize] : {std::pair{rules, std::size_t{10}}, std::pair{inverted, std::size_t{10}},
                                          std::pair{dithered(DisplayMode::Colour), std::size_t{1} << 30}}) {
        auto chosen = std::make_unique<Screen>();
        renderScreen(*picture, kWholePicture, options, *chosen);
        const Fitted f = fitted(*picture, options, {}, maxSize);
        EXPECT_EQ(f.fit.outcome, FitOutcome::AsChosen);
        EXPECT_TRUE(*f.screen == *chosen);
        EXPECT_EQ(f.fit.storedSize, writtenSize(*chosen, {}));
    }
}

}  // namespace
