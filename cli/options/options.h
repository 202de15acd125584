// The converter's picture options: how a picture fills the screen and how
// its colours become cells. Registered on the command line and checked
// together once it is parsed.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "tavorin/tavorin.h"

namespace tavorin::cli {

struct PictureOptions {
    Fit fit = Fit::Stretch;
    ScreenOptions screen;
};

class PictureOptionParser {
public:
    void addTo(CLI::App& app);

    // The options for a picture in `mode`; combinations that cannot act
    // throw CLI::ValidationError (a usage error).
    PictureOptions resolve(DisplayMode mode) const;

private:
    std::string fit_ = "stretch", placement_ = "window", colours_ = "rules", dither_ = "none";
    int threshold_ = DARK_LIMIT;
    bool invert_ = false;
    CLI::Option* thresholdOption_ = nullptr;
    CLI::Option* coloursOption_ = nullptr;
};

}  // namespace tavorin::cli
