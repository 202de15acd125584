// What the run has to say about one picture, or one album: its failures,
// warnings and the files written, in order. reportText is the one place
// where they become the lines the user reads.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "failure.h"
#include "tavorin/tavorin.h"

namespace tavorin::cli {

struct Report {
    struct Failed {
        std::string file;  // the picture, or the file written, the failure is about
        Failure failure;
    };
    struct Warned {
        std::string file;
        std::string warning;
    };
    // A program written: from `picture` to `target` ("-": standard output),
    // under `name` when it is one record of an album.
    struct Written {
        std::string picture, target, name, preview;
        DisplayMode mode = DisplayMode::Monochrome;
        int statements = 0;
        std::size_t bytes = 0, storedSize = 0;
        int pictureMemory = 0;  // a picture record's memory, in place of the statements
        double searchedError = -1;  // the perceptual error the size search reached; -1: not searched
    };

    std::vector<std::variant<Failed, Warned, Written>> entries;
    bool ok = false;

    void fail(const std::string& file, Failure failure) { entries.push_back(Failed{file, std::move(failure)}); }
    void warn(const std::string& file, std::string warning) { entries.push_back(Warned{file, std::move(warning)}); }
    void wrote(Written written) { entries.push_back(std::move(written)); }
};

// The report's lines for standard error, each ended by a newline and kept
// one line (oneLine). quiet: only the failures.
std::string reportText(const Report& report, bool quiet);

}  // namespace tavorin::cli
