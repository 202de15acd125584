// The source picture and the refresh sequence that converts what the window
// shows.

#include "app_state.h"
#include "front_end.h"

namespace {

constexpr int kPictureX = 20;
constexpr int kPictureY = 50;
// The copy reaches as far as the cells read: from the picture's origin to
// client x 148 and y 114, beside and below the 127 x 63 picture.
constexpr int kCopyWidth = tavorin::kSampledColumns + 1;
constexpr int kCopyHeight = tavorin::kSampledRows + 1;

tavorin::DisplayMode displayMode() {
    // Colour exactly when its button is checked; Monochrome is never asked.
    return IsDlgButtonChecked(app.mainWindow, ID_COLOUR) == BST_CHECKED
               ? tavorin::DisplayMode::Colour
               : tavorin::DisplayMode::Monochrome;
}

// The black mask, then the picture ORed onto it. With no picture the select
// fails, the mask stays selected and the second blit changes nothing.
void drawPicture(HDC destination) {
    const int width = app.lastBitmapSize.bmWidth;
    const int height = app.lastBitmapSize.bmHeight;
    SelectObject(app.memoryDC, app.cache);
    BitBlt(destination, kPictureX, kPictureY, width, height, app.memoryDC, 0, 0, SRCAND);
    SelectObject(app.memoryDC, app.loadedPicture);
    BitBlt(destination, kPictureX, kPictureY, width, height, app.memoryDC, 0, 0, SRCPAINT);
}

}  // namespace

void createPictureCopy() {
    app.pictureCopyDC = CreateCompatibleDC(app.windowDC);
    app.pictureCopy = CreateCompatibleBitmap(app.windowDC, kCopyWidth, kCopyHeight);
    SelectObject(app.pictureCopyDC, app.pictureCopy);
    SetWindowOrgEx(app.pictureCopyDC, kPictureX, kPictureY, nullptr);
}

// The window first, as the user sees it drawn; then the copy, which starts
// from the window's class background, as the window's area does where the
// blits do not reach (before any picture has loaded, all but 2 x 2 pixels).
void drawSourceImage() {
    drawPicture(app.windowDC);
    const RECT area{kPictureX, kPictureY, kPictureX + kCopyWidth, kPictureY + kCopyHeight};
    FillRect(app.pictureCopyDC, &area,
             reinterpret_cast<HBRUSH>(GetClassLongPtrA(app.mainWindow, GCLP_HBRBACKGROUND)));
    drawPicture(app.pictureCopyDC);
}

// The picture is converted as the window shows it, read back pixel by pixel.
void refreshView() {
    drawSourceImage();
    sampleScreen();
    tavorin::classifyCells(app.samples, {.mode = displayMode()}, app.grid);
    drawPreview();
    SetFocus(app.loadButton);
}
