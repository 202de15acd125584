// Runs tavorin-convert as a child process under real limits: an address
// space cap (setrlimit) and a wall-clock deadline after which it is killed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavorin::robust {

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
    double seconds = 2.0;                       // wall clock; stretched when sanitized
    std::uint64_t addressSpace = 256ULL << 20;  // 0: no cap
    Stdout out = Stdout::Capture;
};

struct Run {
    bool exited = false;   // ended by exit, not by a signal or the deadline
    int status = -1;       // exit status when exited
    int signal = 0;        // the signal that ended it, if any
    bool timedOut = false;
    long maxRssKiB = 0;
    std::string out, err;

    std::vector<std::string> errLines() const;
    std::string describe() const;  // for failure messages
};

// The converter built with these tests.
const std::string& converterPath();

Run runConverter(const std::vector<std::string>& args, const Limits& limits = {});

}  // namespace tavorin::robust
