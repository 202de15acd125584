// WM_COMMAND: the six command controls.

#include "app_state.h"
#include "front_end.h"
#include "texts.h"

namespace {

// Create code and Refresh need a picture; without one they only say so.
void withPicture(void (*command)()) {
    if (app.imageLoaded == 1)
        command();
    else
        showErrorBox(text::kErrorNoImage);
}

}  // namespace

// The id is the low word of wParam; the notification code is not looked at.
// The radio buttons are automatic: the clicked one is already checked when
// its command arrives, so the refresh classifies in the new mode.
void handleCommand(int id) {
    switch (id) {
    case ID_LOAD_IMAGE:
        loadImageCommand();
        break;
    case ID_CREATE_CODE:
        withPicture(exportCodeCommand);
        break;
    case ID_REFRESH:
        withPicture(refreshView);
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
