// Checks on what the window shows and writes, for pictures whose shown pixels
// are known only from the screen (the platform's loader decides them).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tavorin/tavorin.h"
#include "tavorin_app.h"

namespace e2e {

// Waits until the display shows a picture at (20, 50) and, at (160, 50), the
// preview that the core makes of exactly that picture in `mode`; the picture,
// or nothing (after a failure, with a screenshot NAME.png) if the two never
// agree within a few seconds.
std::unique_ptr<tavorin::Picture> settledPicture(Tavorin& app, tavorin::DisplayMode mode, const std::string& name);

// The program still does its whole job: a 127 x 63 picture loaded through the
// open dialog is shown and previewed as the core says, and the code file that
// Create code writes equals what tavorin-convert writes for it.
void expectStillConverts(Tavorin& app, const fs::path& picture, tavorin::DisplayMode mode, const fs::path& code);

}  // namespace e2e
