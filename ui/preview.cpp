// The calculator-screen preview: each cell a 2 x 2 square from (160, 50).

#include "app_state.h"
#include "front_end.h"

namespace {

constexpr int kPreviewX = 160;
constexpr int kPreviewY = 50;

HBITMAP cellBitmap(int character) {
    switch (character) {
    case '<': return app.pixelBleu;
    case '=': return app.pixelVert;
    case '>': return app.pixelOrange;
    default: return app.pixelBlanc;  // '?'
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

}  // namespace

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
    SelectObject(app.memoryDC, cellBitmap(character));
    BitBlt(app.windowDC, left, top, width, height, app.memoryDC, 0, 0, SRCPAINT);
}

// Cells x 1..128, y 1..64, row by row from the top: one column and one row
// more than the calculator's screen.
void drawPreview() {
    for (int y = 1; y <= tavorin::kSampledRows; ++y)
        for (int x = 1; x <= tavorin::kSampledColumns; ++x)
            drawCell(x, y, cellCharacter(app.grid[x][y]));
}
