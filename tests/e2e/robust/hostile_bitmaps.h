// Broken and hostile BMP files made here, beside the BMP Suite: for the
// program's own reader of top-down files as much as for the platform's
// loader. Each is small on disk whatever size its header claims.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

struct HostileBitmap {
    std::string name;   // file name
    std::string bytes;  // the whole file
    bool valid;         // a correct file that must be shown
    Image picture;      // what a correct file holds (the image library
                        // does not read every correct file)
};

std::vector<HostileBitmap> hostileBitmaps();

}  // namespace e2e
