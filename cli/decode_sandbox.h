// Decoding each picture in a child process that can only hand back pixels or
// a reason: its address space, CPU time and wall time are capped, it holds no
// file open for writing, and a seccomp filter allows only the system calls
// that decoding needs. A child that crashes, runs out of its caps or hangs is
// a refusal of that picture only.
#pragma once

#include <string>

#include "decode_picture.h"

namespace tavorin::cli {

struct SandboxLimits {
    // Wall and CPU time for one picture; 0: 2 s and 50 ms for each megapixel
    // its header declares.
    double seconds = 0;
};

// Builds the filter; call once after initDecoder and before any thread starts.
void prepareSandbox();

// Safe to call from several threads at once.
LoadOutcome decodeInSandbox(const std::string& path, Resample resample, const SandboxLimits& limits,
                            Picture& picture);

}  // namespace tavorin::cli
