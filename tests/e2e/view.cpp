/*
 * Works out what the window should show and compares it pixel by pixel with screenshots. A picture
 * goes through the core's sampling, classification and rendering to give a View, and differences
 * holds a screenshot against that View and the blank strips around it. showsView repeats the
 * comparison until it matches or time runs out, whereas settledScreenshot waits for a stable
 * display without expecting any content. Coordinates are relative to the client area, whose screen
 * origin the caller passes in.
 */
#include "view.h"

#include <sstream>
#include <thread>

#include "picture.h"
#include "screen_grid.h"

namespace e2e {

using tavorin::Rgb;

namespace {

constexpr Rgb kBackground = tavorin::kWindowBackground;

std::string describe(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Mismatches of one area, counted, with the first few spelled out.
class Report {
public:
    // A pixel that falls outside the screenshot reads as (1, 2, 3) instead of being fetched, so a
    // window partly off the screen is reported as a mismatch unless that very colour is wanted.
    void check(const Image& shot, std::pair<int, int> client, int x, int y, Rgb want, const char* area) {
        const int sx = client.first + x, sy = client.second + y;
        const Rgb got = sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height ? shot.at(sx, sy) : Rgb{1, 2, 3};
        if (got == want) return;
        ++count_;
        // Counting goes on past six, so the total in str() stays exact while the message stays
        // short.
        if (count_ <= 6)
            text_ << "\n  " << area << " client (" << x << ", " << y << "): shows " << describe(got) << ", expected "
                  << describe(want);
    }
    std::string str() const {
        return count_ ? std::to_string(count_) + " pixels differ:" + text_.str() : std::string();
    }

private:
    int count_ = 0;
    std::ostringstream text_;
};

void blank(Report& r, const Image& shot, std::pair<int, int> client, int x0, int y0, int x1, int y1) {
    // Both ends are inclusive: x0 = 14 and x1 = 19 cover six columns.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) r.check(shot, client, x, y, kBackground, "around the drawing, at");
}

}  // namespace

std::unique_ptr<View> expectedView(const tavorin::Picture& picture, tavorin::DisplayMode mode) {
    auto view = std::make_unique<View>();
    view->picture = picture;
    auto samples = std::make_unique<tavorin::SampleBuffer>();
    auto grid = std::make_unique<tavorin::ScreenGrid>();
    // The order matters: the samples feed the classification, and the grid it fills feeds the
    // preview.
    tavorin::samplePicture(picture, *samples);
    tavorin::classifyCells(*samples, {.mode = mode}, *grid);
    tavorin::renderPreview(*grid, view->preview);
    return view;
}

std::unique_ptr<View> untouchedView() {
    auto view = std::make_unique<View>();
    view->picture.fill(kBackground);
    view->preview.fill(kBackground);
    return view;
}

tavorin::Picture pictureWithoutFile() {
    tavorin::Picture p;
    p.fill(kBackground);
    // Rows are stored one after another, so with a width of 127 the four black pixels land at
    // indices 0, 1, 127 and 128.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) p[static_cast<std::size_t>(y) * tavorin::kPictureWidth + x] = Rgb{0, 0, 0};
    return p;
}

std::string expectedProgram(const tavorin::Picture& picture, tavorin::DisplayMode mode) {
    auto samples = std::make_unique<tavorin::SampleBuffer>();
    auto grid = std::make_unique<tavorin::ScreenGrid>();
    // The same two steps as in expectedView, so the program text and the expected preview come
    // from equal grids.
    tavorin::samplePicture(picture, *samples);
    tavorin::classifyCells(*samples, {.mode = mode}, *grid);
    return tavorin::programText(*grid);
}

// The whole picture area must be on the screen, since the pixels are fetched here without the
// bounds check that Report makes.
std::unique_ptr<tavorin::Picture> shownPicture(const Image& shot, std::pair<int, int> client) {
    auto p = std::make_unique<tavorin::Picture>();
    for (int y = 0; y < tavorin::kPictureHeight; ++y)
        for (int x = 0; x < tavorin::kPictureWidth; ++x)
            (*p)[static_cast<std::size_t>(y) * tavorin::kPictureWidth + x] =
                shot.at(client.first + kPictureX + x, client.second + kPictureY + y);
    return p;
}

std::string differences(const Image& shot, std::pair<int, int> client, const View& view) {
    // One report per area, so that many mismatches in the picture cannot use up the six examples
    // of the preview or the surroundings.
    Report picture, preview, around;
    for (int y = 0; y < tavorin::kPictureHeight; ++y)
        for (int x = 0; x < tavorin::kPictureWidth; ++x)
            picture.check(shot, client, kPictureX + x, kPictureY + y,
                          view.picture[static_cast<std::size_t>(y) * tavorin::kPictureWidth + x], "picture, at");
    for (int y = 0; y < tavorin::kPreviewHeight; ++y)
        for (int x = 0; x < tavorin::kPreviewWidth; ++x)
            preview.check(shot, client, kPreviewX + x, kPreviewY + y,
                          view.preview[static_cast<std::size_t>(y) * tavorin::kPreviewWidth + x], "preview, at");
    // Between and around the two, up to the controls, nothing is drawn.
    blank(around, shot, client, 14, 44, 419, 49);    // above, under the label
    blank(around, shot, client, 14, 50, 19, 119);    // left of the picture
    // The picture is 127 wide from x = 20, so its last column is 146 and the gap runs from 147 to
    // 159, just before the preview.
    blank(around, shot, client, 147, 50, 159, 119);  // between picture and preview
    blank(around, shot, client, 149, 120, 159, 177); // and right of the buttons
    // The picture is 63 high from y = 50 and ends at row 112; the first button starts at row 120.
    blank(around, shot, client, 20, 113, 146, 119);  // below the picture
    // The strips take the preview as 256 x 128: from (160, 50) it ends at column 415 and row 177,
    // hence 416 here and 178 below.
    blank(around, shot, client, 416, 50, 419, 177);  // right of the preview
    blank(around, shot, client, 149, 178, 419, 183); // below the preview
    std::string out;
    for (const Report* r : {&picture, &preview, &around})
        if (!r->str().empty()) out += (out.empty() ? "" : "\n") + r->str();
    return out;
}

::testing::AssertionResult showsView(Tavorin& app, const View& view, const std::string& name) {
    // The origin is read once for all the screenshots, so the window must not move while this
    // waits.
    const auto client = app.clientOrigin();
    const auto deadline = std::chrono::steady_clock::now() + kStateTimeout;
    for (int shots = 1;; ++shots) {
        const Image shot = screenshot();
        const std::string diff = differences(shot, client, view);
        if (diff.empty()) {
            app.driver().note("shows " + name + " (screenshot " + std::to_string(shots) + ")");
            return ::testing::AssertionSuccess();
        }
        // The deadline is tested only after a comparison, so at least one screenshot is always
        // judged, and the one saved is the one that the failure message describes.
        if (std::chrono::steady_clock::now() >= deadline) {
            app.driver().note("does not show " + name);
            const fs::path png = app.folder() / (name + ".png");
            savePng(shot, png);
            return ::testing::AssertionFailure()
                   << "the window does not show " << name << " (screenshot " << png.string() << "): " << diff;
        }
        std::this_thread::sleep_for(150ms);
    }
}

::testing::AssertionResult eraseByRepaint(Tavorin& app) {
    // The wait lets the window get through its repaint messages before the first screenshot is
    // compared.
    app.driver().redraw(app.main());
    app.driver().wait(app.main());
    return showsView(app, *untouchedView(), "repainted");
}

Image settledScreenshot() {
    Image last = screenshot();
    const auto deadline = std::chrono::steady_clock::now() + kStateTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(300ms);
        Image next = screenshot();
        // Two equal screenshots 300 ms apart count as settled. The whole screen is compared, so a
        // change outside the window also prolongs the wait.
        if (next == last) return next;
        last = std::move(next);
    }
    // If the display never settles, the latest screenshot is returned with no sign of the timeout,
    // and the caller's own comparison has to judge it.
    return last;
}

}  // namespace e2e
