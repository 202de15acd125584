// Decoding pictures in child processes that can only hand back pixels or a
// reason: their address space, CPU time and wall time are capped, they hold
// no file open for writing, and a seccomp filter allows only the system calls
// that decoding needs. A child that crashes, runs out of its caps or hangs is
// a refusal of that picture only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "failure.h"
#include "image/decode_picture.h"

namespace tavorin::cli {

struct SandboxLimits {
    // Wall and CPU time for one picture; 0: 2 s and 50 ms for each megapixel
    // its header declares.
    double seconds = 0;
};

// Long-lived decoding children, one for each picture decoded at a time: a
// picture costs a message each way, not a process. A child that refused a
// picture, crashed or was stopped is replaced before the next one.
class DecoderPool {
public:
    // Call after initDecoder and before any other thread starts.
    DecoderPool(unsigned children, SandboxLimits limits);
    ~DecoderPool();
    DecoderPool(const DecoderPool&) = delete;
    DecoderPool& operator=(const DecoderPool&) = delete;

    // Decodes with child `child` (below the count given); calls for
    // different children may run at once.
    Expected<Loaded> decode(unsigned child, const std::string& path, const LoadRequest& request, Picture& picture);

private:
    struct Child;
    std::vector<std::unique_ptr<Child>> children_;
    SandboxLimits limits_;
};

}  // namespace tavorin::cli
