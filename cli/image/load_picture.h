// Loading a picture file: read, recognise, decode. The converter's sandboxed
// decoding children (decode_sandbox.h) run this same loader on the file the
// parent opened for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "failure.h"
#include "image/decode_picture.h"

namespace tavorin::cli {

// Called once the file's format is known, before it is decoded.
using FormatKnown = std::function<void(const PictureFormat&)>;

Expected<Loaded> loadPicture(const std::string& path, const LoadRequest& request, Picture& picture);

// The same from an open file, read from where it stands; the caller closes it.
Expected<Loaded> loadPictureFrom(int fd, const LoadRequest& request, Picture& picture,
                                 const FormatKnown& formatKnown = {});

// The same from the bytes of a file already in memory.
Expected<Loaded> loadPicture(const std::uint8_t* data, std::size_t size, const LoadRequest& request,
                             Picture& picture, const FormatKnown& formatKnown = {});

}  // namespace tavorin::cli
