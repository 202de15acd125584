/*
 * Loads a picture in two steps: the path overload opens, reads and closes the file, then the
 * overload for bytes recognises the format and decodes. A failure before decoding fills
 * outcome.error and returns at once, with the picture not yet passed on.
 */
#include "load_picture.h"

#include <unistd.h>

#include <vector>

#include "file_reader.h"

namespace tavorin::cli {

LoadOutcome loadPicture(const std::string& path, Resample resample, Picture& picture, Fit fit,
                        Orientation orientation) {
    LoadOutcome outcome;
    const int fd = openPictureFile(path, outcome.error);
    if (fd < 0) return outcome;
    std::vector<std::uint8_t> bytes;
    const bool read = readPictureFile(fd, bytes, outcome.error);
    // Closed before the result is tested, so that a failed read releases the descriptor too;
    // decoding needs only the bytes.
    close(fd);
    if (!read) return outcome;
    return loadPicture(bytes.data(), bytes.size(), resample, picture, fit, orientation);
}

LoadOutcome loadPicture(const std::uint8_t* data, std::size_t size, Resample resample,
                        Picture& picture, Fit fit, Orientation orientation) {
    LoadOutcome outcome;
    if (size == 0) {
        outcome.error = {LoadError::Kind::Unreadable, "empty file"};
        return outcome;
    }
    const PictureFormat format = sniffFormat(data, size);
    if (!format.name) {
        outcome.error = {LoadError::Kind::NotAPicture, ""};
        return outcome;
    }
    return decodePicture(data, size, format, resample, picture, fit, orientation);
}

}  // namespace tavorin::cli
