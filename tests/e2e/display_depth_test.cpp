// On a display of 16 bits a pixel the window shows the picture in the
// display's reduced colours, and those are what it converts: the file holds
// the program of the picture as the screen shows it, not of the file's
// colours. These tests run in sessions whose display has 16 bits a pixel
// (TAVORIN_E2E_DEPTH=16, see CMakeLists.txt).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app_test.h"
#include "hex.h"
#include "pictures.h"
#include "view.h"

namespace e2e {
namespace {

using tavorin::DisplayMode;
using tavorin::Rgb;

// Flat squares of colours that 5 bits of green keep exactly and 6 bits of
// green show one step greener, so that how the green channel is reduced
// decides their cells: (0, 165, 165) is no rule's and stays blank, shown as
// (0, 166, 165) it is green; (165, 165, 0) is orange, shown as (165, 166, 0)
// green. Between them greys and plain colours, which every display keeps.
tavorin::Picture roundedColoursPicture() {
    const Rgb colours[] = {{0, 165, 165}, {165, 165, 0}, {255, 255, 255}, {0, 0, 0},
                           {0, 99, 99},   {255, 0, 0},   {0, 255, 0},     {0, 132, 132}};
    tavorin::Picture p;
    for (int y = 0; y < tavorin::kPictureHeight; ++y)
        for (int x = 0; x < tavorin::kPictureWidth; ++x)
            p[static_cast<std::size_t>(y) * tavorin::kPictureWidth + x] = colours[(x / 16 + 4 * (y / 32)) % 8];
    return p;
}

// What the screen shows of the sampled area, the picture and the background
// right of and below it (client x 20..148, y 50..114), as the samples of the
// cells that read it.
std::unique_ptr<tavorin::SampleBuffer> shownSamples(Tavorin& app) {
    const auto [left, top] = app.clientOrigin();
    const int w = tavorin::kSampledColumns + 1, h = tavorin::kSampledRows + 1;
    const std::string hex = app.driver().must("pixels " + std::to_string(left + kPictureX) + " " +
                                              std::to_string(top + kPictureY) + " " + std::to_string(w) + " " +
                                              std::to_string(h));
    const std::string bytes = tavorin::test::fromHex(hex);
    if (bytes.size() != static_cast<std::size_t>(3 * w * h)) throw DriverError("pixels: " + hex.substr(0, 80));
    auto samples = std::make_unique<tavorin::SampleBuffer>();
    for (int y = 1; y <= tavorin::kSampledRows; ++y)
        for (int x = 1; x <= tavorin::kSampledColumns; ++x) {
            const std::size_t at = 3 * (static_cast<std::size_t>(y) * w + x);
            for (int c = 0; c < 3; ++c) (*samples)[x][y][c] = static_cast<unsigned char>(bytes[at + c]);
        }
    return samples;
}

// The first line where two programs differ, for the tests' messages.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::size_t line = 1, start = 0, i = 0;
    for (; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        if (a[i] == '\n') ++line, start = i + 1;
    const auto lineAt = [&](const std::string& s) { return s.substr(start, s.find('\r', start) - start); };
    return "line " + std::to_string(line) + ": \"" + lineAt(a) + "\" against \"" + lineAt(b) + "\"";
}

std::string programOf(const tavorin::SampleBuffer& samples, DisplayMode mode) {
    auto grid = std::make_unique<tavorin::ScreenGrid>();
    tavorin::classifyCells(samples, {.mode = mode}, *grid);
    return tavorin::programText(*grid);
}

using SixteenBitDisplay = AppTest;

TEST_F(SixteenBitDisplay, TheFileHoldsTheColoursTheWindowShows) {
    ASSERT_EQ(app->driver().must("depth"), "16") << "the session's display is not 16 bits a pixel";
    const tavorin::Picture picture = roundedColoursPicture();
    const fs::path file = app->folder() / "rounded.bmp";
    writeBmp(toImage(picture), BmpLayout::Rgb24, file);
    const fs::path code = app->folder() / "code.txt";

    app->load(file);
    app->press(ID_COLOUR);
    app->saveCode(code);
    ASSERT_TRUE(fs::exists(code));
    const std::string written = readFile(code);

    // The screen shows what the program drew a little after it drew it:
    // read it until it shows the picture the file was written from.
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + kStateTimeout;
    do {
        shown = programOf(*shownSamples(*app), DisplayMode::Colour);
    } while (shown != written && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(written == shown) << "the file is not the program of the picture as the display shows it, "
                                  << firstDifference(written, shown);
    // The display's rounding matters for this picture: its own colours give
    // another program.
    EXPECT_TRUE(written != expectedProgram(picture, DisplayMode::Colour))
        << "the file holds the program of the file's own colours, not of the display's";
}

}  // namespace
}  // namespace e2e
