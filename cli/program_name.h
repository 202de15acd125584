// The converter's name, as its messages, --help and --version give it.
#pragma once

namespace tavorin::cli {

inline constexpr const char* kProgram = "tavorin-convert";

}  // namespace tavorin::cli
