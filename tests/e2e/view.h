// What the window should show, from the core, and what it does show, from a
// screenshot: the source picture at client (20, 50) and the calculator-screen
// preview at client (160, 50).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "harness.h"
#include "tavorin/tavorin.h"
#include "tavorin_app.h"

namespace tavorin {
// Names the mode in the tests' messages.
inline void PrintTo(DisplayMode mode, std::ostream* out) {
    *out << (mode == DisplayMode::Colour ? "colour" : "monochrome");
}
}  // namespace tavorin

namespace e2e {

inline constexpr int kPictureX = 20, kPictureY = 50;
inline constexpr int kPreviewX = 160, kPreviewY = 50;

struct View {
    tavorin::Picture picture;       // at (20, 50)
    tavorin::PreviewImage preview;  // at (160, 50)
};

// The picture as the core converts it in the given mode, and its preview.
std::unique_ptr<View> expectedView(const tavorin::Picture& picture, tavorin::DisplayMode mode);
// The window before anything is drawn: the class background everywhere.
std::unique_ptr<View> untouchedView();
// Before any picture has loaded, a refresh blackens the 2 x 2 square at
// (20, 50) and converts what the window then shows.
tavorin::Picture pictureWithoutFile();

// The program text that the core writes for a picture.
std::string expectedProgram(const tavorin::Picture& picture, tavorin::DisplayMode mode);

// The 127 x 63 pixels that the window shows at (20, 50).
std::unique_ptr<tavorin::Picture> shownPicture(const Image& shot, std::pair<int, int> client);

// Compares the picture and preview areas and the background around them
// (where nothing may be drawn) with a view; empty when all pixels match,
// else a description of the first differences.
std::string differences(const Image& shot, std::pair<int, int> client, const View& view);

// Waits (kStateTimeout at most) for the display to show the view, since Wine
// puts what the program draws on the display a little later. On failure the
// last screenshot is saved in the test's folder as NAME.png.
::testing::AssertionResult showsView(Tavorin& app, const View& view, const std::string& name);

// Has the system repaint the whole window, as after it was covered; since the
// program draws nothing on WM_PAINT, the picture and preview are then gone.
::testing::AssertionResult eraseByRepaint(Tavorin& app);

// A screenshot once the display has stopped changing.
Image settledScreenshot();

}  // namespace e2e
