/*
 * Turns a Failure into the line the user reads, choosing the words by its kind. Some kinds set the
 * detail into a sentence, others show it alone or fall back on fixed words when it is empty.
 */
#include "failure.h"

namespace tavorin::cli {

std::string describe(const Failure& failure) {
    using Kind = Failure::Kind;
    const std::string& detail = failure.detail;
    // Damaged with the detail "no pixels" gives "damaged or incomplete file: no pixels"; an empty
    // detail leaves no colon hanging.
    auto with = [&](const char* plain) {
        std::string text = plain;
        if (!detail.empty()) text.append(": ").append(detail);
        return text;
    };
    switch (failure.kind) {
    case Kind::Unreadable: return detail.empty() ? "cannot be read" : detail;
    case Kind::NotAPicture: return "not an image the decoder knows";
    case Kind::TooLarge: return detail.empty() ? "picture too large" : detail;
    case Kind::NeedsMemory: return "decoding needed more than " + detail + " MiB";
    case Kind::Damaged: return with("damaged or incomplete file");
    case Kind::Unsupported: return with("uses a feature the decoder does not support");
    case Kind::Crashed: return "the decoder crashed on this file (" + detail + ")";
    case Kind::TooSlow: return "decoding took longer than its " + detail + " s limit";
    case Kind::Refused: return detail;
    case Kind::Exists: return detail + " already exists (use --force to replace it)";
    case Kind::CannotWrite: return "cannot write " + detail;
    case Kind::StdoutFailed: return "cannot write to standard output: " + detail;
    case Kind::OverLimit: return detail;
    case Kind::NotWritten: return "not written: " + detail + " pictures failed";
    }
    // Reached only by a value that is none of the kinds above.
    return "cannot be read";
}

}  // namespace tavorin::cli
