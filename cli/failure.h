// Why a picture was not loaded: one type for every stage (reading the file,
// the decoder, the sandbox around it) and one function that words it.
#pragma once

#include <string>

namespace tavorin::cli {

struct LoadError {
    enum class Kind {
        Unreadable,   // the file itself: detail says why ("is a folder, not a picture")
        NotAPicture,  // no format we read
        TooLarge,     // detail: "picture of W x H exceeds ..."
        NeedsMemory,  // detail: the cap in MiB
        Damaged,      // detail: what is wrong, or empty
        Unsupported,  // detail: the feature, or empty
        Crashed,      // detail: "signal 6", "exit status 1"
        TooSlow,      // detail: the limit in seconds, as worded
    };
    Kind kind = Kind::Damaged;
    std::string detail;
};

// One line a user understands.
std::string describe(const LoadError& error);

}  // namespace tavorin::cli
