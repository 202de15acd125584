// The run: each picture loaded in a sandboxed child (image/), made into the
// calculator's screen and program by the core, and written (output/).
#pragma once

#include <functional>

#include "options/options.h"
#include "output/report.h"

namespace tavorin::cli {

// Converts the run's pictures, handing on each picture's report (or the one
// report of an album) in the order of the command line.
void run(const Options& options, const std::function<void(const Report&)>& print);

}  // namespace tavorin::cli
