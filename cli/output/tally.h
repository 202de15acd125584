// The tally at the end of a run of several pictures: how many converted,
// how many were refused and which.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "output/report.h"

namespace tavorin::cli {

class Tally {
public:
    // The run's pictures; `album`: the CAT file they all go into, if any.
    Tally(const std::vector<std::string>& pictures, std::string album);

    void count(const Report& report);

    // "2000 pictures: 1998 converted, 2 refused (see above)", the refused
    // pictures named when there are at most kNamed; ended by a newline.
    std::string text() const;

    static constexpr std::size_t kNamed = 10;

private:
    std::vector<std::string> pictures_, refused_;
    std::string album_;
    bool albumWritten_ = false;
};

}  // namespace tavorin::cli
