// The window converts the whole picture it shows even where the screen does
// not show the window: part of it off the screen, or under another window.
// The files must hold exactly what tavorin-convert writes for the picture.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <thread>

#include "app_test.h"
#include "pictures.h"
#include "view.h"

namespace e2e {
namespace {

using tavorin::DisplayMode;

// The sampled area: client x 20..148, y 50..114 (the picture and the two
// columns and rows beside and below it that the cells also read).
constexpr int kAreaLeft = 20, kAreaTop = 50, kAreaRight = 148, kAreaBottom = 114;

struct Screen {
    int width = 0, height = 0;
};

Screen screenSize(Driver& d) {
    Screen s;
    std::istringstream(d.must("screen")) >> s.width >> s.height;
    return s;
}

struct HiddenCase {
    const char* name;
    // Puts the window where part of the sampled area is not on the screen;
    // returns the rectangle of the screen that another window covers, if any.
    std::function<Rect(Tavorin& app, Screen screen)> place;
    friend void PrintTo(const HiddenCase& c, std::ostream* out) { *out << c.name; }
};

// Whether the screen shows the cover's colour (255, 0, 255) over the rectangle.
bool showsCover(const Rect& r) {
    const auto deadline = std::chrono::steady_clock::now() + kStateTimeout;
    for (;;) {
        const Image shot = screenshot();
        bool all = true;
        for (int y = r.y; y < r.y + r.h && all; ++y)
            for (int x = r.x; x < r.x + r.w && all; ++x) all = shot.at(x, y) == tavorin::Rgb{255, 0, 255};
        if (all) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(150ms);
    }
}

// Moves the window so that its client area starts at the given screen point.
void moveClientTo(Tavorin& app, int x, int y) {
    const WindowInfo w = app.driver().info(app.main());
    app.driver().move(app.main(), x - (w.client.x - w.window.x), y - (w.client.y - w.window.y));
    app.driver().wait(app.main());
    const auto client = app.clientOrigin();
    ASSERT_EQ(client, std::make_pair(x, y)) << "the window did not go where it was moved";
}

const HiddenCase kCases[] = {
    // Picture columns 0..59 lie left of the screen.
    {"OffLeftEdge",
     [](Tavorin& app, Screen) {
         moveClientTo(app, -80, 0);
         EXPECT_LT(app.clientOrigin().first + kAreaLeft + 1, 0);
         return Rect{};
     }},
    // Picture rows 30..62 and the two rows below lie under the screen.
    {"OffBottomEdge",
     [](Tavorin& app, Screen screen) {
         moveClientTo(app, 0, screen.height - 80);
         EXPECT_GT(app.clientOrigin().second + kAreaBottom, screen.height - 1);
         return Rect{};
     }},
    // Another window over the right part of the picture, the area beside and
    // below it and the left of the preview, for the whole run. Under Wine
    // this case passes however the window reads its pixels back: Wine draws
    // each top-level window into a surface of its own, and the window's
    // device context reads that surface whatever lies above the window on
    // the screen. Where a window device context is clipped to what is
    // visible of the window (Windows without desktop composition), the
    // covered pixels cannot be read back from it.
    {"CoveredByAnotherWindow",
     [](Tavorin& app, Screen) {
         moveClientTo(app, 0, 0);
         const auto client = app.clientOrigin();
         const Rect r{client.first + 60, client.second + 40, 150, 90};
         app.driver().must("cover " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) +
                           " " + std::to_string(r.h) + " FF00FF");
         EXPECT_TRUE(showsCover(r)) << "the other window does not show over the picture";
         return r;
     }},
};

class PartlyHidden : public AppTest, public ::testing::WithParamInterface<HiddenCase> {
protected:
    // The preview pixels that the screen shows (on the screen and not under
    // the cover) must be those of the whole picture's conversion. Empty when
    // they are, else how many differ.
    std::string previewShown(const View& view, const Rect& covered, const std::string& name) {
        const auto client = app->clientOrigin();
        const auto deadline = std::chrono::steady_clock::now() + kStateTimeout;
        for (;;) {
            const Image shot = screenshot();
            int wrong = 0, seen = 0;
            for (int y = 0; y < tavorin::kPreviewHeight; ++y)
                for (int x = 0; x < tavorin::kPreviewWidth; ++x) {
                    const int sx = client.first + kPreviewX + x, sy = client.second + kPreviewY + y;
                    if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
                    if (sx >= covered.x && sx < covered.x + covered.w && sy >= covered.y && sy < covered.y + covered.h)
                        continue;
                    ++seen;
                    if (!(shot.at(sx, sy) == view.preview[static_cast<std::size_t>(y) * tavorin::kPreviewWidth + x]))
                        ++wrong;
                }
            if (wrong == 0 && seen > 0) return "";
            if (std::chrono::steady_clock::now() >= deadline) {
                savePng(shot, app->folder() / (name + ".png"));
                return std::to_string(wrong) + " of the " + std::to_string(seen) + " preview pixels on the screen differ (see " +
                       name + ".png)";
            }
            std::this_thread::sleep_for(150ms);
        }
    }
};

TEST_P(PartlyHidden, FilesEqualTheCommandLineInBothModes) {
    const Screen screen = screenSize(app->driver());
    const Rect covered = GetParam().place(*app, screen);
    if (HasFatalFailure()) return;
    const auto client = app->clientOrigin();
    const bool wholeAreaOnScreen = client.first + kAreaLeft >= 0 && client.second + kAreaTop >= 0 &&
                                   client.first + kAreaRight < screen.width &&
                                   client.second + kAreaBottom < screen.height;
    ASSERT_TRUE(!wholeAreaOnScreen || covered.w > 0) << "nothing of the sampled area is hidden";

    const fs::path picture = TAVORIN_SAMPLE;
    const tavorin::Picture pixels = readPicture(picture);
    const fs::path expected = app->folder() / "expected";
    fs::create_directories(expected);

    app->load(picture);
    for (const DisplayMode mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
        const bool colour = mode == DisplayMode::Colour;
        SCOPED_TRACE(colour ? "colour" : "monochrome");
        if (colour) app->press(ID_COLOUR);
        const auto view = expectedView(pixels, mode);
        EXPECT_EQ(previewShown(*view, covered, colour ? "colour" : "monochrome"), "");

        const fs::path code = app->folder() / (colour ? "code-colour.txt" : "code-monochrome.txt");
        app->saveCode(code);
        ASSERT_TRUE(fs::exists(code));
        const std::string written = readFile(code), fromCli = convertedProgram(picture, mode, expected);
        EXPECT_EQ(written, fromCli) << written.size() << " bytes written, " << fromCli.size()
                                    << " from tavorin-convert";
        EXPECT_EQ(app->driver().focus(app->main()), app->control(ID_LOAD_IMAGE));
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, PartlyHidden, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e
