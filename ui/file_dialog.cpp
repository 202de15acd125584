#include "file_dialog.h"

#include "app_state.h"

OPENFILENAMEA makeFileDialogRecord(const char* filter, char* fileName, const char* defaultExtension,
                                   const char* title, DWORD flags) {
    OPENFILENAMEA record{};  // every other field zero
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    record.hwndOwner = app.mainWindow;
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
