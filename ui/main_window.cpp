// The program's entry and state, start-up, the main window and its
// controls, and the message loop.

#include <array>

#include "app_state.h"
#include "front_end.h"
#include "texts.h"

AppState app;

namespace {

constexpr int kWindowWidth = 440;
constexpr int kWindowHeight = 248;
constexpr int kIconResource = 500;

struct ControlSpec {
    const char* className;
    const char* text;
    DWORD kind;  // style beyond WS_CHILD | WS_VISIBLE
    int x, y, width, height;
    int id;
};

// In creation order. All are children of the main window, the group box
// included; with no WS_GROUP the two radio buttons form one group.
constexpr std::array<ControlSpec, 8> kControls{{
    {"BUTTON", text::kGroupBox, BS_GROUPBOX, 10, 10, 415, 205, 0},
    {"BUTTON", text::kColour, BS_AUTORADIOBUTTON, 300, 185, 100, 20, ID_COLOUR},
    {"BUTTON", text::kMonochrome, BS_AUTORADIOBUTTON, 180, 185, 100, 20, ID_MONOCHROME},
    {"STATIC", text::kHeadings, SS_LEFT, 20, 30, 300, 13, 0},
    {"BUTTON", text::kLoadImage, BS_PUSHBUTTON, 21, 120, 127, 20, ID_LOAD_IMAGE},
    {"BUTTON", text::kCreateCode, BS_PUSHBUTTON, 21, 143, 127, 20, ID_CREATE_CODE},
    {"BUTTON", text::kRefresh, BS_PUSHBUTTON, 21, 166, 127, 20, ID_REFRESH},
    {"BUTTON", text::kAbout, BS_PUSHBUTTON, 21, 189, 127, 20, ID_ABOUT},
}};

void registerWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    windowClass.lpszClassName = text::kClassName;
    RegisterClassExA(&windowClass);
}

HWND createMainWindow(HINSTANCE instance) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Integer division truncates toward zero: a 439-pixel screen gives 0.
    const int x = (screenWidth - kWindowWidth) / 2;
    const int y = (screenHeight - kWindowHeight) / 2;
    // Not resizable (no thick frame), no maximise box, and no
    // WS_CLIPCHILDREN: drawing on the window DC covers the controls too.
    return CreateWindowExA(0, text::kClassName, text::kWindowTitle,
                           WS_OVERLAPPED | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX, x, y, kWindowWidth,
                           kWindowHeight, nullptr, nullptr, instance, nullptr);
}

// Returns the Load-image button.
HWND createControls(HWND parent, HINSTANCE instance) {
    const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    HWND loadButton = nullptr;
    for (const auto& spec : kControls) {
        HWND control = CreateWindowExA(0, spec.className, spec.text, WS_CHILD | WS_VISIBLE | spec.kind,
                                       spec.x, spec.y, spec.width, spec.height, parent,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)),
                                       instance, nullptr);
        ShowWindow(control, SW_SHOWNORMAL);
        SendMessageA(control, WM_SETFONT, font, TRUE);
        if (spec.id == ID_LOAD_IMAGE) loadButton = control;
    }
    return loadButton;
}

void loadResourceBitmaps(AppState& state, HINSTANCE instance) {
    state.pixelBleu = LoadBitmapA(instance, "PIXEL_BLEU");
    state.pixelVert = LoadBitmapA(instance, "PIXEL_VERT");
    state.pixelOrange = LoadBitmapA(instance, "PIXEL_ORANGE");
    state.pixelBlanc = LoadBitmapA(instance, "PIXEL_BLANC");
    state.cache = LoadBitmapA(instance, "CACHE");
    state.cache2 = LoadBitmapA(instance, "CACHE2");
    // Each query replaces the whole record, so CACHE2's 2 x 2 is what stays.
    for (HBITMAP bitmap : {state.pixelBleu, state.pixelVert, state.pixelOrange, state.pixelBlanc,
                           state.cache, state.cache2})
        GetObjectA(bitmap, sizeof state.lastBitmapSize, &state.lastBitmapSize);
}

}  // namespace

// Nothing is painted here: the commands draw straight onto the window, and
// a system repaint shows the class background until the next refresh.
LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_COMMAND:
        handleCommand(app, LOWORD(wParam));
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Only the instance is used: there are no arguments, and the window always
// opens with SW_SHOWNORMAL whatever the caller asks.
int runApplication(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    registerWindowClass(instance);
    app.mainWindow = createMainWindow(instance);
    app.loadButton = createControls(app.mainWindow, instance);
    CheckDlgButton(app.mainWindow, ID_MONOCHROME, BST_CHECKED);
    SetFocus(app.loadButton);
    ShowWindow(app.mainWindow, SW_SHOWNORMAL);
    loadResourceBitmaps(app, instance);
    app.windowDC = GetDC(app.mainWindow);
    app.memoryDC = CreateCompatibleDC(app.windowDC);
    createPictureCopy(app);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

// The entry that the C run-time's start-up calls.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    return runApplication(instance, previous, commandLine, showCommand);
}
