// What tavorin-convert decides about the programs it writes: what their size
// on the calculator calls for (their names in a CAT file are the core's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "failure.h"
#include "tavorin/tavorin.h"

namespace tavorin::cli {

// What a file's stored size calls for. several: the file holds several
// programs. Past a limit the user set it is a failure; with no limit, past
// the ceiling (kPracticalCeiling or kSmallModelCeiling), a warning (its words).
std::optional<Failure> sizeFailure(std::uint64_t storedSize, std::optional<std::uint64_t> maxSize, bool several);
std::optional<std::string> sizeWarning(std::uint64_t storedSize, std::optional<std::uint64_t> maxSize,
                                       bool optimised, bool several, std::uint64_t ceiling = kPracticalCeiling);

// Whether a screen has no cell that a program or a picture record draws.
bool blankScreen(const Screen& screen);

// The warning for a program that draws nothing, or a picture record that
// shows nothing (picture: true), as from a white logo on a clear background
// or a screenshot all light, with the options that may make the picture show
// under the options given.
std::string nothingDrawnWarning(const ScreenOptions& screen, bool picture = false);

}  // namespace tavorin::cli
