// The source picture and the refresh sequence that converts what the window
// shows.

#include "app_state.h"
#include "front_end.h"

namespace {

constexpr int kPictureX = 20;
constexpr int kPictureY = 50;

tavorin::DisplayMode displayMode() {
    // Colour exactly when its button is checked; Monochrome is never asked.
    return IsDlgButtonChecked(app.mainWindow, ID_COLOUR) == BST_CHECKED
               ? tavorin::DisplayMode::Colour
               : tavorin::DisplayMode::Monochrome;
}

}  // namespace

// The black mask, then the picture ORed onto it. With no picture the select
// fails, the mask stays selected and the second blit changes nothing.
void drawSourceImage() {
    const int width = app.lastBitmapSize.bmWidth;
    const int height = app.lastBitmapSize.bmHeight;
    SelectObject(app.memoryDC, app.cache);
    BitBlt(app.windowDC, kPictureX, kPictureY, width, height, app.memoryDC, 0, 0, SRCAND);
    SelectObject(app.memoryDC, app.loadedPicture);
    BitBlt(app.windowDC, kPictureX, kPictureY, width, height, app.memoryDC, 0, 0, SRCPAINT);
}

// The picture is converted as the window shows it, read back pixel by pixel.
void refreshView() {
    drawSourceImage();
    sampleScreen();
    tavorin::classifyCells(app.samples, displayMode(), app.grid);
    drawPreview();
    SetFocus(app.loadButton);
}
