// The record of the open and save dialogs.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <cstddef>

// The record size given is OPENFILENAME_SIZE_VERSION_400A: the layout that
// ends with the template name, without the later reserved and extended-flags
// fields. The macro is no constant expression, so check what it measures.
static_assert(offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(OPENFILENAMEA::lpTemplateName) == 76);

// Owned by the main window, so modal to it. The file buffer's first
// character is cleared, so the dialog always opens with an empty name.
// filter: description, NUL, pattern, NUL for each pair, then a closing NUL;
// the first pair is selected.
OPENFILENAMEA makeFileDialogRecord(const char* filter, char* fileName, const char* defaultExtension,
                                   const char* title, DWORD flags);
