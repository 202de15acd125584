// The preview as the window draws it, saved as a PNG.
#pragma once

#include <string>
#include <system_error>

#include "tavorin.h"

namespace tavorin::cli {

// Encodes the preview of grid and writes it to path by safe replacement.
std::error_code writePreviewPng(const std::string& path, const ScreenGrid& grid);

}  // namespace tavorin::cli
