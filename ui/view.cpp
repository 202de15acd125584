// The view: the source picture at (20, 50), its reading back, and the
// calculator-screen preview at (160, 50); refreshView runs them in turn.

#include "app_state.h"
#include "front_end.h"

namespace {

// The picture's top-left pixel on the window. Cell (x, y) reads the client
// pixel at this origin plus (x, y): the picture's own column x and row y,
// so its column 0 and row 0 are never read, and cells of columns 127 and
// 128 and rows 63 and 64 read the background beside and below it.
constexpr int kPictureX = 20;
constexpr int kPictureY = 50;
// The copy reaches as far as the cells read: from the picture's origin to
// client x 148 and y 114.
constexpr int kCopyWidth = tavorin::kSampledColumns + 1;
constexpr int kCopyHeight = tavorin::kSampledRows + 1;

constexpr int kPreviewX = 160;
constexpr int kPreviewY = 50;

tavorin::DisplayMode displayMode(HWND window) {
    // Colour exactly when its button is checked; Monochrome is never asked.
    return IsDlgButtonChecked(window, ID_COLOUR) == BST_CHECKED ? tavorin::DisplayMode::Colour
                                                                : tavorin::DisplayMode::Monochrome;
}

// The black mask, then the picture ORed onto it. With no picture the select
// fails, the mask stays selected and the second blit changes nothing.
void drawPicture(const AppState& state, HDC destination) {
    const int width = state.lastBitmapSize.bmWidth;
    const int height = state.lastBitmapSize.bmHeight;
    SelectObject(state.memoryDC, state.cache);
    BitBlt(destination, kPictureX, kPictureY, width, height, state.memoryDC, 0, 0, SRCAND);
    SelectObject(state.memoryDC, state.loadedPicture);
    BitBlt(destination, kPictureX, kPictureY, width, height, state.memoryDC, 0, 0, SRCPAINT);
}

HBITMAP cellBitmap(const AppState& state, int character) {
    switch (character) {
    case '<': return state.pixelBleu;
    case '=': return state.pixelVert;
    case '>': return state.pixelOrange;
    default: return state.pixelBlanc;  // '?'
    }
}

int cellCharacter(tavorin::ColourCode code) {
    switch (code) {
    case tavorin::kBlue: return '<';
    case tavorin::kGreen: return '=';
    case tavorin::kOrange: return '>';
    default: return '?';
    }
}

// How many bits of one channel the device keeps, told by the smallest power
// of two that it shows unchanged in that channel (1 for 8 bits, 4 for 6, 8
// for 5). shift places the channel in a COLORREF.
int channelBits(HDC device, int shift) {
    for (int bits = 8; bits > 1; --bits) {
        const COLORREF probe = COLORREF{1} << (8 - bits) << shift;
        if ((GetNearestColor(device, probe) & (COLORREF{0xFF} << shift)) == probe) return bits;
    }
    return 1;
}

// A bitmap that holds what the window shows. On a display of 16 bits a pixel
// a bitmap compatible with the window need not share its format (under Wine
// such bitmaps keep 5 bits of green where the display keeps 6, so a colour
// drawn into them reads back otherwise than the window shows it): the copy
// is then a device-independent bitmap of the display's own masks, read from
// how the window's device context rounds colours. Other displays keep the
// compatible bitmap.
HBITMAP createCopyBitmap(HDC window) {
    if (GetDeviceCaps(window, BITSPIXEL) == 16) {
        const int red = channelBits(window, 0), green = channelBits(window, 8), blue = channelBits(window, 16);
        if (red + green + blue <= 16) {
            struct {
                BITMAPINFOHEADER header;
                DWORD masks[3];
            } format{};
            format.header.biSize = sizeof format.header;
            format.header.biWidth = kCopyWidth;
            format.header.biHeight = -kCopyHeight;
            format.header.biPlanes = 1;
            format.header.biBitCount = 16;
            format.header.biCompression = BI_BITFIELDS;
            format.masks[0] = ((DWORD{1} << red) - 1) << (green + blue);
            format.masks[1] = ((DWORD{1} << green) - 1) << blue;
            format.masks[2] = (DWORD{1} << blue) - 1;
            void* bits = nullptr;
            if (HBITMAP copy = CreateDIBSection(window, reinterpret_cast<const BITMAPINFO*>(&format), DIB_RGB_COLORS,
                                                &bits, nullptr, 0))
                return copy;
        }
    }
    return CreateCompatibleBitmap(window, kCopyWidth, kCopyHeight);
}

}  // namespace

void createPictureCopy(AppState& state) {
    state.pictureCopyDC = CreateCompatibleDC(state.windowDC);
    state.pictureCopy = createCopyBitmap(state.windowDC);
    SelectObject(state.pictureCopyDC, state.pictureCopy);
    SetWindowOrgEx(state.pictureCopyDC, kPictureX, kPictureY, nullptr);
}

// The window first, as the user sees it drawn; then the copy, which starts
// from the window's class background, as the window's area does where the
// blits do not reach (before any picture has loaded, all but 2 x 2 pixels).
void drawSourceImage() {
    drawPicture(app, app.windowDC);
    const RECT area{kPictureX, kPictureY, kPictureX + kCopyWidth, kPictureY + kCopyHeight};
    FillRect(app.pictureCopyDC, &area,
             reinterpret_cast<HBRUSH>(GetClassLongPtrA(app.mainWindow, GCLP_HBRBACKGROUND)));
    drawPicture(app, app.pictureCopyDC);
}

// Row by row from the top; each cell's preview square is blanked as it is
// read. The preview lies right of x 160, so blanking never covers a pixel
// still to be read.
//
// The pixels come from the off-screen copy that drawSourceImage has just drawn
// along with the window, at the same client coordinates. The window's own
// device context can read back only what of the window is on the screen and
// not under another window: elsewhere GetPixel fails (CLR_INVALID, white once
// split into channels), and a window dragged partly off the screen would lose
// that part of the picture.
void sampleScreen() {
    for (int y = 1; y <= tavorin::kSampledRows; ++y) {
        for (int x = 1; x <= tavorin::kSampledColumns; ++x) {
            const COLORREF c = GetPixel(app.pictureCopyDC, kPictureX + x, kPictureY + y);
            auto& sample = app.samples[x][y];
            sample[0] = static_cast<std::int32_t>(c & 0xFF);
            sample[1] = static_cast<std::int32_t>((c >> 8) & 0xFF);
            sample[2] = static_cast<std::int32_t>((c >> 16) & 0xFF);
            drawCell(x, y, '?');
        }
    }
}

// The black 2 x 2 mask, then the cell's colour ORed onto it. The extent is
// that of every blit, 127 x 63 once a picture has loaded; a blit draws only
// where its source bitmap is, so just the cell's square changes.
void drawCell(int x, int y, int character) {
    const int left = kPreviewX + 2 * x - 2;
    const int top = kPreviewY + 2 * y - 2;
    const int width = app.lastBitmapSize.bmWidth;
    const int height = app.lastBitmapSize.bmHeight;
    SelectObject(app.memoryDC, app.cache2);
    BitBlt(app.windowDC, left, top, width, height, app.memoryDC, 0, 0, SRCAND);
    SelectObject(app.memoryDC, cellBitmap(app, character));
    BitBlt(app.windowDC, left, top, width, height, app.memoryDC, 0, 0, SRCPAINT);
}

// Cells x 1..128, y 1..64, row by row from the top: one column and one row
// more than the calculator's screen.
void drawPreview() {
    for (int y = 1; y <= tavorin::kSampledRows; ++y)
        for (int x = 1; x <= tavorin::kSampledColumns; ++x) drawCell(x, y, cellCharacter(app.grid[x][y]));
}

// The picture is converted as the window shows it, read back pixel by pixel,
// and classified as the command line classifies, with options that hold
// just the mode.
void refreshView() {
    drawSourceImage();
    sampleScreen();
    tavorin::classifyCells(app.samples, {.mode = displayMode(app.mainWindow)}, app.grid);
    drawPreview();
    SetFocus(app.loadButton);
}
