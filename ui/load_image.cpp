// The Load-image command.

#include "app_state.h"
#include "file_dialog.h"
#include "front_end.h"
#include "texts.h"

namespace {

// OFN_FILEMUSTEXIST is not set: a typed name of a missing file is accepted
// and then fails to load.
constexpr DWORD kOpenFlags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
static_assert(kOpenFlags == 0x80804);

// Takes the new picture and the extent of every later blit from it.
void takePicture(HBITMAP picture) {
    HBITMAP replaced = app.loadedPicture;
    app.imageLoaded = 1;
    app.loadedPicture = picture;
    GetObjectA(picture, sizeof app.lastBitmapSize, &app.lastBitmapSize);
    if (replaced) {
        // A bitmap selected into a DC cannot be deleted; make sure it is not.
        SelectObject(app.memoryDC, app.cache);
        DeleteObject(replaced);
    }
}

}  // namespace

void loadImageCommand() {
    OPENFILENAMEA record = makeFileDialogRecord(text::kImageFilter, app.imageFileName,
                                                text::kImageExtension, text::kImageDialogTitle,
                                                kOpenFlags);
    if (GetOpenFileNameA(&record) == TRUE) {
        if (HBITMAP picture = loadPictureFile(app.imageFileName)) {
            takePicture(picture);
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
