// Decoding pictures in child processes that can only hand back pixels or a
// reason: their address space and processor time are capped, they hold no
// file open for writing, run with no privilege (never as root), die with
// their parent, and a seccomp filter allows only the system calls that
// decoding needs, signals only to themselves. A child that crashes, runs out
// of its caps or hangs is a refusal of that picture only.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "failure.h"
#include "image/decode_picture.h"
#include "tavorin/build_flags.h"

namespace tavorin::cli {

// The most processor time that may be given to one picture.
inline constexpr double kMaxDecodeSeconds = 3600;

// The time a picture is given by default stretches with the sanitizers, so
// that a picture that decodes in time in the shipped build does so under
// them too.
inline constexpr double kDefaultLimitStretch = kSanitized ? 10 : 1;

struct SandboxLimits {
    // Processor time for one picture, at most kMaxDecodeSeconds; 0: 2 s and
    // 50 ms for each megapixel its header declares (up to the largest
    // picture accepted).
    double seconds = 0;
};

// A decoder is forked from a process whose other threads may be inside the
// decoding library; forked then, it would inherit the library's locks held
// and hang on them. The parent's calls into the library hold this for their
// length, and a decoder starts only while none does.
std::shared_lock<std::shared_mutex> holdDecoderStarts();

// How many pictures may be decoded at a time within the process's cap on
// open descriptors.
unsigned jobsWithinLimits();

// The processor time one picture is given. The size comes from the file's
// header, so it counts up to the largest picture accepted: a header that
// claims more buys no more time.
double decodeSeconds(const SandboxLimits& limits, bool sizeKnown, double width, double height);

// Code run inside a child confined as a decoding child is, for tests of the
// confinement: `run` gives the child's exit status.
struct SandboxProbe {
    enum class At { BeforeFilter, InSandbox } at = At::InSandbox;
    int (*run)() = nullptr;
};

// The probe's exit status (126: the confinement could not be set up), or
// -1 when the child could not start or ended by a signal.
int runSandboxed(SandboxProbe& probe);

// Long-lived decoding children, one for each picture decoded at a time: a
// picture costs a message each way, not a process. A child that refused a
// picture, crashed or was stopped is replaced before the next one.
class DecoderPool {
public:
    // Call after initDecoder and before any other thread starts. Starts at
    // most `children`, fewer where the system allows no more (see size).
    DecoderPool(unsigned children, SandboxLimits limits);
    ~DecoderPool();
    DecoderPool(const DecoderPool&) = delete;
    DecoderPool& operator=(const DecoderPool&) = delete;

    // How many children there are: calls may use 0 to size() - 1.
    unsigned size() const { return static_cast<unsigned>(children_.size()); }

    // Decodes with child `child` (below size()); calls for
    // different children may run at once.
    Expected<Loaded> decode(unsigned child, const std::string& path, const LoadRequest& request, Picture& picture);

private:
    struct Child;
    friend int runSandboxed(SandboxProbe& probe);
    std::vector<std::unique_ptr<Child>> children_;
    SandboxLimits limits_;
};

}  // namespace tavorin::cli
