// Reading a picture file whole into memory, bounded: named pipes, devices and
// folders are refused by their type, files past kMaxFileBytes unread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "failure.h"

namespace tavorin::cli {

// Files past this size are refused: the whole file is held in memory.
inline constexpr std::uint64_t kMaxFileBytes = 256ULL << 20;

// Opens `path` for reading (close-on-exec) and checks what it is: the
// descriptor, which the caller closes. "-" is standard input, of any kind.
Expected<int> openPictureFile(const std::string& path);

// Reads what is left of `fd` up to kMaxFileBytes. A file whose size the
// system does not give (such as one under /proc) is read to its end.
Expected<std::vector<std::uint8_t>> readPictureFile(int fd);

}  // namespace tavorin::cli
