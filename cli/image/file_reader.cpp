#include "image/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <new>

namespace tavorin::cli {

namespace {

Failure unreadable(std::string why) { return {Failure::Kind::Unreadable, std::move(why)}; }

std::string tooLarge(std::uint64_t bytes) {
    return "file of " + std::to_string(bytes) + " bytes exceeds the limit of " +
           std::to_string(kMaxFileBytes >> 20) + " MiB";
}

}  // namespace

// Opens without blocking, so that a named pipe or a device is refused by its
// type rather than waited on, and checks the type on the open file itself.
Expected<int> openPictureFile(const std::string& path) {
    if (path.empty()) return unreadable("no file name given");
    // Standard input, which the user chose to give the picture: a pipe is
    // waited on and read to its end, as far as the limit.
    if (path == "-") {
        const int in = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (in < 0) return unreadable(std::strerror(errno));
        return in;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return unreadable(std::strerror(errno));
    struct stat st {};
    const char* why = nullptr;
    if (fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "is a folder, not a picture";
    else if (S_ISFIFO(st.st_mode))
        why = "is a named pipe, not a picture file";
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (why || size > kMaxFileBytes) {
        close(fd);
        return unreadable(why ? std::string(why) : tooLarge(size));
    }
    return fd;
}

Expected<std::vector<std::uint8_t>> readPictureFile(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return unreadable(std::strerror(errno));
    // The size the system gives is read at once; past it (a file that grew,
    // or one under /proc that gives no size) reading goes on in pieces to
    // the end or to one byte past the limit.
    const auto given = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(given);
    } catch (const std::bad_alloc&) {
        return unreadable("not enough memory to read a file of " + std::to_string(given) + " bytes");
    }
    std::size_t have = 0;
    std::uint8_t more[64 << 10];
    for (;;) {
        const bool inPlace = have < bytes.size();
        std::uint8_t* into = inPlace ? bytes.data() + have : more;
        const std::size_t room = inPlace ? bytes.size() - have : sizeof more;
        const ssize_t n = read(fd, into, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable(std::string("read error: ") + std::strerror(errno));
        if (n == 0) break;
        if (!inPlace) {
            if (have + static_cast<std::size_t>(n) > kMaxFileBytes)
                return unreadable("file exceeds the limit of " + std::to_string(kMaxFileBytes >> 20) + " MiB");
            try {
                bytes.insert(bytes.end(), more, more + n);
            } catch (const std::bad_alloc&) {
                return unreadable("not enough memory to read the file");
            }
        }
        have += static_cast<std::size_t>(n);
    }
    if (have == 0) return unreadable("empty file");
    bytes.resize(have);
    return bytes;
}

}  // namespace tavorin::cli
