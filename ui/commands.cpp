// WM_COMMAND and the commands of the six controls: Load image, Create code,
// Refresh, About and the two display modes, with their dialogs and message
// boxes.

#include "app_state.h"

#include <commdlg.h>

#include <cstddef>

#include "code_file.h"
#include "front_end.h"
#include "texts.h"

namespace {

// The record size given is OPENFILENAME_SIZE_VERSION_400A: the layout that
// ends with the template name, without the later reserved and extended-flags
// fields. The macro is no constant expression, so check what it measures.
static_assert(offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(OPENFILENAMEA::lpTemplateName) == 76);

// OFN_FILEMUSTEXIST is not set: a typed name of a missing file is accepted
// and then fails to load.
constexpr DWORD kOpenFlags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
static_assert(kOpenFlags == 0x80804);
// The save dialog asks before a name of an existing file is accepted.
constexpr DWORD kSaveFlags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
static_assert(kSaveFlags == 0x80806);

// Modal to owner. The file buffer's first character is cleared, so the
// dialog always opens with an empty name. filter: description, NUL, pattern,
// NUL for each pair, then a closing NUL; the first pair is selected.
OPENFILENAMEA makeFileDialogRecord(HWND owner, const char* filter, char* fileName,
                                   const char* defaultExtension, const char* title, DWORD flags) {
    OPENFILENAMEA record{};  // every other field zero
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    record.hwndOwner = owner;
    record.lpstrFilter = filter;
    record.nFilterIndex = 0;
    fileName[0] = '\0';
    record.lpstrFile = fileName;
    record.nMaxFile = kFileNameCapacity;
    record.lpstrDefExt = defaultExtension;
    record.lpstrTitle = title;
    record.Flags = flags;
    return record;
}

// The message boxes have no owner, so the main window stays enabled while
// one is open and its commands run inside the box's wait.
void showErrorBox(const char* message) {
    MessageBoxA(nullptr, message, text::kMessageTitle, MB_OK | MB_ICONEXCLAMATION);
}

void showAboutBox() {
    MessageBoxA(nullptr, text::kAboutText, text::kMessageTitle, MB_OK | MB_ICONINFORMATION);
}

// Takes the new picture and the extent of every later blit from it.
void takePicture(AppState& state, HBITMAP picture) {
    HBITMAP replaced = state.loadedPicture;
    state.imageLoaded = 1;
    state.loadedPicture = picture;
    GetObjectA(picture, sizeof state.lastBitmapSize, &state.lastBitmapSize);
    if (replaced) {
        // A bitmap selected into a DC cannot be deleted; make sure it is not.
        SelectObject(state.memoryDC, state.cache);
        DeleteObject(replaced);
    }
}

// Create code and Refresh need a picture; without one they only say so.
void withPicture(const AppState& state, void (*command)()) {
    if (state.imageLoaded == 1)
        command();
    else
        showErrorBox(text::kErrorNoImage);
}

}  // namespace

void loadImageCommand() {
    OPENFILENAMEA record = makeFileDialogRecord(app.mainWindow, text::kImageFilter, app.imageFileName,
                                                text::kImageExtension, text::kImageDialogTitle, kOpenFlags);
    if (GetOpenFileNameA(&record) == TRUE) {
        if (HBITMAP picture = loadPictureFile(app.windowDC, app.imageFileName)) {
            takePicture(app, picture);
            refreshView();
            return;
        }
        // The earlier picture, if any, stays; the command ends as if the
        // dialog had been cancelled.
        showErrorBox(text::kErrorLoad);
    }
    if (app.imageLoaded != 1) return;
    // Lets the place where the dialog was settle before it is read back.
    Sleep(500);
    refreshView();
}

// The file holds the grid that the preview showed when the button was
// pressed; the refresh comes after, confirmed or not.
void exportCodeCommand() {
    OPENFILENAMEA record = makeFileDialogRecord(app.mainWindow, text::kCodeFilter, app.codeFileName,
                                                text::kCodeExtension, text::kCodeDialogTitle, kSaveFlags);
    if (GetSaveFileNameA(&record) == TRUE) {
        if (writeCodeFile(app.codeFileName, app.grid)) showErrorBox(text::kErrorWrite);
    }
    refreshView();
}

// The id is the low word of wParam; the notification code is not looked at.
// The radio buttons are automatic: the clicked one is already checked when
// its command arrives, so the refresh classifies in the new mode.
void handleCommand(const AppState& state, int id) {
    switch (id) {
    case ID_LOAD_IMAGE:
        loadImageCommand();
        break;
    case ID_CREATE_CODE:
        withPicture(state, exportCodeCommand);
        break;
    case ID_REFRESH:
        withPicture(state, refreshView);
        break;
    case ID_ABOUT:
        showAboutBox();
        break;
    case ID_MONOCHROME:
    case ID_COLOUR:
        refreshView();
        break;
    default:
        break;
    }
}
