// The windows that open over the main window: the open and save dialogs, the
// program's own message boxes and the questions and warnings of the dialogs,
// sorted out from what the driver sees on the display.
#pragma once

#include <string>
#include <vector>

#include "tavorin_app.h"

namespace e2e {

enum class ModalKind {
    OpenDialog,      // "Charger une image Bitmap", owned by the main window
    SaveDialog,      // "Créer un fichier texte contenant le code", owned by the main window
    ProgramBox,      // "Tavorin Version 1.0", no owner
    DialogQuestion,  // owned by a file dialog: replace the file?, path does not exist
    Unknown,         // anything else, such as a crash report
};

struct ModalWindow {
    Hwnd hwnd;
    ModalKind kind = ModalKind::Unknown;
    WindowInfo info;
};

// Every visible dialog-class window, topmost first.
std::vector<ModalWindow> modalWindows(Tavorin& app);

// "kind title (handle)" of each, for failure messages.
std::string describe(const std::vector<ModalWindow>& windows);

}  // namespace e2e
