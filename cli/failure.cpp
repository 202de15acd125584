#include "load_error.h"

namespace tavorin::cli {

std::string describe(const LoadError& error) {
    auto with = [&](const char* plain) {
        std::string text = plain;
        if (!error.detail.empty()) text.append(": ").append(error.detail);
        return text;
    };
    switch (error.kind) {
    case LoadError::Kind::Unreadable: return error.detail.empty() ? "cannot be read" : error.detail;
    case LoadError::Kind::NotAPicture: return "not an image the decoder knows";
    case LoadError::Kind::TooLarge: return error.detail.empty() ? "picture too large" : error.detail;
    case LoadError::Kind::NeedsMemory: return "decoding needed more than " + error.detail + " MiB";
    case LoadError::Kind::Damaged: return with("damaged or incomplete file");
    case LoadError::Kind::Unsupported: return with("uses a feature the decoder does not support");
    case LoadError::Kind::Crashed: return "the decoder crashed on this file (" + error.detail + ")";
    case LoadError::Kind::TooSlow: return "decoding took longer than its " + error.detail + " s limit";
    }
    return "cannot be read";
}

}  // namespace tavorin::cli
