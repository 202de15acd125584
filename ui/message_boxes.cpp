// The program's message boxes. They have no owner, so the main window stays
// enabled while one is open and its commands run inside the box's wait.

#include "front_end.h"
#include "texts.h"

void showErrorBox(const char* message) {
    MessageBoxA(nullptr, message, text::kMessageTitle, MB_OK | MB_ICONEXCLAMATION);
}

void showAboutBox() {
    MessageBoxA(nullptr, text::kAboutText, text::kMessageTitle, MB_OK | MB_ICONINFORMATION);
}
