// The program-wide state of the Windows front end. Everything lives for the
// whole run: handles are taken once at start-up and never given back.
#pragma once

#include <windows.h>

#include <cstdint>

#include "tavorin/tavorin.h"

// Control ids, which are also the command ids of WM_COMMAND.
enum ControlId : int {
    ID_LOAD_IMAGE = 200,
    ID_CREATE_CODE = 201,
    ID_REFRESH = 202,
    ID_ABOUT = 203,
    ID_MONOCHROME = 204,
    ID_COLOUR = 205,
};

// Record sizes that the program relies on, from the platform's own headers.
static_assert(sizeof(WNDCLASSEXA) == 48);
static_assert(sizeof(BITMAP) == 24);

inline constexpr int kFileNameCapacity = 260;

struct AppState {
    HWND mainWindow = nullptr;
    HWND loadButton = nullptr;  // every focus change goes here

    // Resource bitmaps: the cell colours and the two black masks.
    HBITMAP pixelBleu = nullptr;
    HBITMAP pixelVert = nullptr;
    HBITMAP pixelOrange = nullptr;
    HBITMAP pixelBlanc = nullptr;
    HBITMAP cache = nullptr;   // 127 x 63, under the picture
    HBITMAP cache2 = nullptr;  // 2 x 2, under each preview cell

    HDC windowDC = nullptr;  // all drawing on the window
    HDC memoryDC = nullptr;  // the source of every blit

    // An off-screen copy of the area that sampling reads, client x 20..148 and
    // y 50..114, in the display's pixel format. Its logical coordinates are
    // the window's client coordinates.
    HDC pictureCopyDC = nullptr;
    HBITMAP pictureCopy = nullptr;

    // The last bitmap description queried; its width and height are the
    // extent of every blit (2 x 2 until a picture loads, then 127 x 63).
    BITMAP lastBitmapSize{};

    std::int32_t imageLoaded = 0;    // 1 once a picture has loaded
    HBITMAP loadedPicture = nullptr;  // 127 x 63, display compatible

    char imageFileName[kFileNameCapacity]{};
    char codeFileName[kFileNameCapacity]{};

    tavorin::SampleBuffer samples{};
    tavorin::ScreenGrid grid{};
};

extern AppState app;
