// The Create-code command.

#include "app_state.h"
#include "code_file.h"
#include "file_dialog.h"
#include "front_end.h"
#include "texts.h"

namespace {

// The dialog asks before a name of an existing file is accepted.
constexpr DWORD kSaveFlags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
static_assert(kSaveFlags == 0x80806);

}  // namespace

// The file holds the grid that the preview showed when the button was
// pressed; the refresh comes after, confirmed or not.
void exportCodeCommand() {
    OPENFILENAMEA record = makeFileDialogRecord(text::kCodeFilter, app.codeFileName,
                                                text::kCodeExtension, text::kCodeDialogTitle,
                                                kSaveFlags);
    if (GetSaveFileNameA(&record) == TRUE) {
        if (writeCodeFile(app.codeFileName, app.grid)) showErrorBox(text::kErrorWrite);
    }
    refreshView();
}
