// Runs tavorin-convert as a child process under real limits: an address
// space cap (setrlimit) and a wall-clock deadline after which it is killed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"

namespace tavorin::robust {

using test::namesIn;
using test::readBytes;
using test::writeBytes;
using TempDir = test::TempFolder;
namespace fs = std::filesystem;

// Sanitizer runtimes reserve terabytes of address space, so under them the
// address cap is not applied and the deadline is stretched.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

enum class Stdout { Capture, Closed, DevFull };

struct Limits {
    double seconds = 20.0;                      // wall clock, a bound only a hang reaches; stretched when sanitized
    std::uint64_t addressSpace = 256ULL << 20;  // 0: no cap
    Stdout out = Stdout::Capture;
};

using Run = test::Finished;

// The converter built with these tests.
const std::string& converterPath();

Run runConverter(const std::vector<std::string>& args, const Limits& limits = {});

}  // namespace tavorin::robust
