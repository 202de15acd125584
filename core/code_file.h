// A program file made complete beside its target, for callers that replace
// several files together (see PendingFile).
#pragma once

#include <string>

#include "replace_file.h"
#include "tavorin.h"

namespace tavorin {

// Writes the program into file, ready to be committed at path; fills in
// result's counts and error (empty on success).
void prepareCodeFile(PendingFile& file, const std::string& path, const ScreenGrid& grid,
                     ProgramWriter write, WriteResult& result, Existing existing = Existing::Replace);

}  // namespace tavorin
