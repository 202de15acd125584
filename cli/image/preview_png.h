// The preview as the window draws it, saved as a PNG.
#pragma once

#include <string>
#include <system_error>

#include "replace_file.h"
#include "tavorin/tavorin.h"

namespace tavorin::cli {

// Encodes the preview of screen and writes it in full beside path, ready to be
// committed at it.
std::error_code preparePreviewPng(PendingFile& file, const std::string& path, const Screen& screen,
                                  Existing existing);

}  // namespace tavorin::cli
