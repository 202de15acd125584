/*
 * Takes a picture through three stages, bytes from a descriptor, a format from those bytes, then
 * pixels, and stops at the first stage that fails with that stage's Failure. Each overload does
 * its own step and hands on to the next: path, open descriptor, bytes in memory.
 */
#include "image/load_picture.h"

#include <unistd.h>

#include <vector>

#include "image/file_reader.h"

namespace tavorin::cli {

Expected<Loaded> loadPicture(const std::string& path, const LoadRequest& request, Picture& picture) {
    const Expected<int> fd = openPictureFile(path);
    if (!fd) return fd.failure();
    // Held in a variable so that the descriptor is closed whether loading worked or failed.
    Expected<Loaded> loaded = loadPictureFrom(*fd, request, picture);
    close(*fd);
    return loaded;
}

Expected<Loaded> loadPictureFrom(int fd, const LoadRequest& request, Picture& picture,
                                 const FormatKnown& formatKnown) {
    const Expected<std::vector<std::uint8_t>> bytes = readPictureFile(fd);
    if (!bytes) return bytes.failure();
    return loadPicture(bytes->data(), bytes->size(), request, picture, formatKnown);
}

Expected<Loaded> loadPicture(const std::uint8_t* data, std::size_t size, const LoadRequest& request,
                             Picture& picture, const FormatKnown& formatKnown) {
    if (size == 0) return Failure{Failure::Kind::Unreadable, "empty file"};
    const PictureFormat format = sniffFormat(data, size);
    if (!format.name) return Failure{Failure::Kind::NotAPicture, ""};
    // Calling an empty std::function throws, and the default argument is empty.
    if (formatKnown) formatKnown(format);
    return decodePicture(data, size, format, request, picture);
}

}  // namespace tavorin::cli
