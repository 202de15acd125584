// The one way the tests and the benchmarks run tavorin-convert: a child
// process, in a folder if asked, under the bounds asked for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "tavorin/build_flags.h"

namespace tavorin::test {

// Sanitizer runtimes (kSanitized) reserve terabytes of address space and
// slow the code down several times, so under them the address cap is not
// applied and the deadline is stretched this much.
inline constexpr double kSanitizedStretch = 5;

// Which converter runs, where, and what bounds it.
struct ConverterRun {
    fs::path converter;
    std::optional<fs::path> cwd;            // else this process's
    double seconds = 0;                     // wall clock, a bound only a hang reaches; 0: none
    std::uint64_t addressSpace = 0;         // RLIMIT_AS in bytes; 0: no cap
    Stream out = Stream::capture(), err = Stream::capture();
};

// Runs the converter with args to its end; killed at the deadline (stretched
// under the sanitizers, which also lift the address cap).
Finished runConverter(const std::vector<std::string>& args, const ConverterRun& run);

}  // namespace tavorin::test
