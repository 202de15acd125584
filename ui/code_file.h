// The Create-code command's file: the core's program text, published by the
// core's file replacement. Plain C++, so the core's tests build it too; the
// name is the one the window's design gives the step.
#pragma once

#include <string>
#include <system_error>

#include "tavorin/tavorin.h"

// Written whole beside the target and moved over it: on failure an existing
// file stays as it was and no partial file is left. Empty on success.
std::error_code writeCodeFile(const std::string& path, const tavorin::ScreenGrid& grid);
