/*
 * Finds which way up a picture is to be viewed, and where on its screen, and applies that to the
 * decoded image. The JPEG and PNG walkers step over segments or chunks to an EXIF block and pass
 * it to exifOrientation, which reads the TIFF structure inside; applyOrientation picks the source
 * and turns the image. The parsers check lengths against the bytes left before they read, and
 * answer 0 for what they can't follow. placeOnLogicalScreen works apart from them, from the page
 * geometry alone.
 */
#include "image/viewed_layout.h"

#include <cstring>
#include <string>

#include "image/decode_picture.h"

namespace tavorin::cli {

int exifOrientation(const std::uint8_t* data, std::size_t size) {
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) data += 6, size -= 6;
    if (size < 8) return 0;
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M')) return 0;
    // Joins bytes in the block's own order: 01 12 reads as 0x0112 after "MM" but as 0x1201 after
    // "II". It checks no bounds, so the caller must have done so.
    auto read = [&](std::size_t at, int bytes) -> std::uint32_t {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint32_t>(data[at + i]) << (8 * (little ? i : bytes - 1 - i));
        return v;
    };
    if (read(2, 2) != 42) return 0;
    const std::size_t ifd = read(4, 4);
    // Subtracting after the first test, rather than adding to ifd, keeps a huge offset from
    // wrapping round.
    if (ifd > size || size - ifd < 2) return 0;
    const std::size_t entries = read(ifd, 2);
    for (std::size_t i = 0; i < entries; ++i) {
        // The entries follow a 2-byte count: with the directory at 8, entry 0 is at 10 and entry 1
        // at 22. A count larger than the data can hold ends at the next check.
        const std::size_t at = ifd + 2 + 12 * i;
        if (at > size || size - at < 12) return 0;
        // Orientation: tag 0x0112, one SHORT, held in the entry itself.
        if (read(at, 2) == 0x0112 && read(at + 2, 2) == 3) {
            const std::uint32_t o = read(at + 8, 2);
            return o >= 1 && o <= 8 ? static_cast<int>(o) : 0;
        }
    }
    return 0;
}

int pngExifOrientation(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 8;  // past the signature
    while (at <= size && size - at >= 12) {
        const std::size_t length = (std::size_t{data[at]} << 24) | (std::size_t{data[at + 1]} << 16) |
                                   (std::size_t{data[at + 2]} << 8) | data[at + 3];
        const std::uint8_t* type = data + at + 4;
        // The loop condition leaves at least 12 bytes here, so the subtraction can't wrap; length
        // counts the data only, not the length, type and CRC around it.
        if (length > size - at - 12) return 0;
        if (std::memcmp(type, "eXIf", 4) == 0) return exifOrientation(type + 4, length);
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return 0;
        at += 12 + length;
    }
    return 0;
}

int jpegExifOrientation(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 2;  // past the start of image
    while (at <= size && size - at >= 4) {
        if (data[at] != 0xff) return 0;
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xff) {  // fill byte
            // One byte only, since the second 0xff may itself start the marker, as in ff ff e1.
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) return 0;  // the first scan, the end
        const std::size_t length = (std::size_t{data[at + 2]} << 8) | data[at + 3];
        // A segment's length counts its own two bytes: 16 means 14 bytes of body, and the next
        // marker is at + 18.
        if (length < 2 || length > size - at - 2) return 0;
        const std::uint8_t* body = data + at + 4;
        // APP1 also carries other data, such as XMP, which is stepped over.
        if (marker == 0xe1 && length - 2 >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0)
            return exifOrientation(body, length - 2);
        at += 2 + length;
    }
    return 0;
}

void applyOrientation(Magick::Image& image, const std::uint8_t* file, std::size_t size, const PictureFormat& format) {
    int orientation = static_cast<int>(image.orientation());
    if (orientation == MagickLib::UndefinedOrientation) {
        // Magick++'s profile() throws when there is none; the library's call says so.
        std::size_t length = 0;
        const unsigned char* exif = MagickLib::GetImageProfile(image.constImage(), "EXIF", &length);
        orientation = exif && length > 0                       ? exifOrientation(exif, length)
                      : std::strcmp(format.name, "PNG") == 0 ? pngExifOrientation(file, size)
                                                             : 0;
    }
    if (orientation <= MagickLib::TopLeftOrientation || orientation > MagickLib::LeftBottomOrientation) return;
    // autoOrient turns by the image's own field, which is still undefined when the value came from
    // EXIF bytes.
    image.orientation(static_cast<Magick::OrientationType>(orientation));
    image.autoOrient();
}

std::optional<Failure> placeOnLogicalScreen(Magick::Image& image) {
    const Magick::Geometry page = image.page();
    const unsigned int w = page.width(), h = page.height();
    const long x = page.xNegative() ? -static_cast<long>(page.xOff()) : static_cast<long>(page.xOff());
    const long y = page.yNegative() ? -static_cast<long>(page.yOff()) : static_cast<long>(page.yOff());
    if (w == 0 || h == 0 || (w == image.columns() && h == image.rows() && x == 0 && y == 0)) return std::nullopt;
    // Checked before the screen is allocated, and multiplied in 64 bits: 65536 x 65536 would be 0
    // in 32.
    if (w > kMaxSide || h > kMaxSide || static_cast<unsigned long long>(w) * h > kMaxPixels)
        return Failure{Failure::Kind::TooLarge, "logical screen of " + std::to_string(w) + " x " + std::to_string(h) +
                                                    " exceeds the limit of the converter"};
    Magick::Image screen(Magick::Geometry(w, h), Magick::Color("white"));
    // The library places layers at int offsets.
    screen.composite(image, static_cast<int>(x), static_cast<int>(y), Magick::OverCompositeOp);
    screen.page(Magick::Geometry(w, h));
    image = screen;
    return std::nullopt;
}

}  // namespace tavorin::cli
