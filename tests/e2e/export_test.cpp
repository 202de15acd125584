// Pictures through the whole road: loaded with the open dialog, shown and
// converted by the window, written with the save dialog. The files must hold
// exactly what tavorin-convert writes for the same picture and mode, and what
// the core gives for the picture as the window shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "app_test.h"
#include "pictures.h"
#include "view.h"

namespace e2e {
namespace {

using tavorin::DisplayMode;

const char* modeName(DisplayMode m) { return m == DisplayMode::Colour ? "colour" : "monochrome"; }

class Export : public AppTest {
protected:
    fs::path expectedFolder() {
        const fs::path dir = app->folder().parent_path() / (app->folder().filename().string() + ".expected");
        fs::create_directories(dir);
        return dir;
    }

    // Switches the display mode with its radio button and checks the rebuilt view.
    void switchTo(DisplayMode mode, const tavorin::Picture& shown) {
        app->press(mode == DisplayMode::Colour ? ID_COLOUR : ID_MONOCHROME);
        EXPECT_TRUE(showsView(*app, *expectedView(shown, mode), std::string("after-switch-to-") + modeName(mode)));
        EXPECT_EQ(app->driver().focus(app->main()), app->control(ID_LOAD_IMAGE));
    }

    // Create code into `file`; the file must hold `expected`, and the view is
    // drawn again afterwards.
    void exportAndCompare(const fs::path& file, bool replacing, const std::string& expected,
                          const tavorin::Picture& shown, DisplayMode mode, const std::string& what) {
        app->saveCode(file, replacing);
        ASSERT_TRUE(fs::exists(file)) << "no file written for " << what;
        const std::string written = readFile(file);
        EXPECT_EQ(written, expected) << what << ": " << written.size() << " bytes written, " << expected.size()
                                     << " expected";
        EXPECT_TRUE(showsView(*app, *expectedView(shown, mode), "after-export-" + what));
        EXPECT_EQ(app->driver().focus(app->main()), app->control(ID_LOAD_IMAGE));
    }
};

// ---- 127 x 63 pictures, both modes -------------------------------------------

struct BothModesCase {
    const char* name;
    std::function<fs::path(const fs::path& folder)> make;  // writes the file, returns its path
    friend void PrintTo(const BothModesCase& c, std::ostream* out) { *out << c.name; }
};

class ExportBothModes : public Export, public ::testing::WithParamInterface<BothModesCase> {};

TEST_P(ExportBothModes, FilesEqualTheCommandLineInBothModes) {
    const fs::path picture = GetParam().make(app->folder());
    const tavorin::Picture pixels = readPicture(picture);
    const fs::path code = app->folder() / "code.txt";

    app->load(picture);
    ASSERT_TRUE(showsView(*app, *expectedView(pixels, DisplayMode::Monochrome), "loaded-monochrome"));
    EXPECT_EQ(app->driver().focus(app->main()), app->control(ID_LOAD_IMAGE));

    for (const DisplayMode mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
        SCOPED_TRACE(modeName(mode));
        if (mode == DisplayMode::Colour) switchTo(mode, pixels);
        const std::string fromCli = convertedProgram(picture, mode, expectedFolder());
        EXPECT_EQ(fromCli, expectedProgram(pixels, mode)) << "tavorin-convert and the core disagree";
        // The second file replaces the first, after the dialog's question.
        exportAndCompare(code, mode == DisplayMode::Colour, fromCli, pixels, mode, modeName(mode));
    }
    // And back: the preview is rebuilt in Monochrome.
    switchTo(DisplayMode::Monochrome, pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ExportBothModes,
    ::testing::Values(BothModesCase{"Sample", [](const fs::path&) { return fs::path(TAVORIN_SAMPLE); }},
                      BothModesCase{"EdgeColours",
                                    [](const fs::path& dir) {
                                        const fs::path p = dir / "edge-colours.bmp";
                                        writeBmp(toImage(edgeColoursPicture()), BmpLayout::Rgb24, p);
                                        return p;
                                    }}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- one picture in several file layouts ----------------------------------------

TEST_F(Export, EveryBmpLayoutGivesTheSameProgram) {
    const struct {
        const char* name;
        BmpLayout layout;
    } layouts[] = {{"rgb24", BmpLayout::Rgb24},
                   {"rgb32", BmpLayout::Rgb32},
                   {"palette8", BmpLayout::Palette8},
                   {"rle8", BmpLayout::Rle8},
                   {"topdown24", BmpLayout::TopDown24}};
    const tavorin::Picture pixels = shapesPicture();

    // Colour tells more colours apart; the mode stays for every load.
    app->press(ID_COLOUR);
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        const fs::path picture = app->folder() / (std::string("shapes-") + l.name + ".bmp");
        writeBmp(toImage(pixels), l.layout, picture);
        app->load(picture);
        EXPECT_TRUE(showsView(*app, *expectedView(pixels, DisplayMode::Colour), std::string("loaded-") + l.name));
        const std::string fromCli = convertedProgram(picture, DisplayMode::Colour, expectedFolder());
        EXPECT_EQ(fromCli, expectedProgram(pixels, DisplayMode::Colour)) << "tavorin-convert reads the file otherwise";
        exportAndCompare(app->folder() / (std::string("code-") + l.name + ".txt"), false, fromCli, pixels,
                         DisplayMode::Colour, l.name);
    }
}

// ---- pictures the loader scales -----------------------------------------------

struct ScaledCase {
    const char* name;
    int width, height;
    DisplayMode mode;
    friend void PrintTo(const ScaledCase& c, std::ostream* out) { *out << c.name; }
};

class ExportScaled : public Export, public ::testing::WithParamInterface<ScaledCase> {};

// Wine's loader blends neighbouring pixels as it scales, so the file cannot
// match the command line's own resampling; it must match what the window
// shows, which is read back from the screen.
TEST_P(ExportScaled, ShownAt127x63AndConvertedAsShown) {
    const ScaledCase& c = GetParam();
    const fs::path picture = app->folder() / (std::string(c.name) + ".bmp");
    writeBmp(quadrants(c.width, c.height), BmpLayout::Rgb24, picture);

    if (c.mode == DisplayMode::Colour) app->press(ID_COLOUR);
    app->load(picture);
    const auto client = app->clientOrigin();
    // Whatever the scaling, each quadrant keeps its colour away from the
    // borders between quadrants, where the loader may blend over up to about
    // one source pixel; and the picture ends at 127 x 63 (the background
    // starts right after, which the view check below covers).
    const int marginX = std::max(2, 2 * 127 / c.width + 1), marginY = std::max(2, 2 * 63 / c.height + 1);
    auto insideQuadrants = [&](const tavorin::Picture& p) {
        for (int y = 0; y < 63; ++y)
            for (int x = 0; x < 127; ++x) {
                if (std::abs(x - 63) <= marginX || std::abs(y - 31) <= marginY) continue;
                const tavorin::Rgb want = kQuadrantColours[(y < 31 ? 0 : 2) + (x < 63 ? 0 : 1)];
                if (!(p[static_cast<std::size_t>(y) * 127 + x] == want)) return false;
            }
        return true;
    };
    std::unique_ptr<tavorin::Picture> shown;
    const auto deadline = std::chrono::steady_clock::now() + kStateTimeout;
    Image shot;
    do {
        shot = settledScreenshot();
        shown = shownPicture(shot, client);
    } while (!insideQuadrants(*shown) && std::chrono::steady_clock::now() < deadline);
    if (!insideQuadrants(*shown)) savePng(shot, app->folder() / "loaded.png");
    ASSERT_TRUE(insideQuadrants(*shown)) << "the picture is not shown scaled to 127 x 63 (see loaded.png)";
    // The whole view, including the background right of and below the picture.
    EXPECT_EQ(differences(shot, client, *expectedView(*shown, c.mode)), "");

    exportAndCompare(app->folder() / "code.txt", false, expectedProgram(*shown, c.mode), *shown, c.mode, c.name);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExportScaled,
                         ::testing::Values(ScaledCase{"Twice254x126", 254, 126, DisplayMode::Monochrome},
                                           ScaledCase{"Small16x16", 16, 16, DisplayMode::Colour}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e
