// Reading a picture file whole into memory, bounded: named pipes, devices and
// folders are refused by their type, files past kMaxFileBytes unread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "load_error.h"

namespace tavorin::cli {

// Files past this size are refused: the whole file is held in memory.
inline constexpr std::uint64_t kMaxFileBytes = 256ULL << 20;

// Opens `path` for reading (close-on-exec) and checks what it is. Returns the
// descriptor, or -1 with `error` set.
int openPictureFile(const std::string& path, LoadError& error);

// Reads what is left of `fd` up to kMaxFileBytes. A file whose size the
// system does not give (such as one under /proc) is read to its end.
bool readPictureFile(int fd, std::vector<std::uint8_t>& bytes, LoadError& error);

}  // namespace tavorin::cli
