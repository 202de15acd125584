#include "load_picture.h"

#include <Magick++.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace tavorin::cli {

namespace {

// Files are read into memory and handed to the decoder with their format
// named, so that nothing in a file's name or contents can make the library
// run a delegate, follow a path or pick a format we did not mean to read.
const char* sniffFormat(const std::vector<char>& d) {
    auto starts = [&](const char* magic, std::size_t n, std::size_t at = 0) {
        return d.size() >= at + n && std::memcmp(d.data() + at, magic, n) == 0;
    };
    if (starts("BM", 2) || starts("BA", 2)) return "BMP";
    if (starts("\x89PNG\r\n\x1a\n", 8)) return "PNG";
    if (starts("\xff\xd8\xff", 3)) return "JPEG";
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "GIF";
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return "TIFF";
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "WEBP";
    if (d.size() >= 2 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6') return "PNM";
    return nullptr;
}

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    // Magick++ prefixes the program name ("tavorin-convert: "); drop it.
    if (auto colon = s.find(": "); colon != std::string::npos && s.compare(0, colon, "tavorin-convert") == 0)
        s.erase(0, colon + 2);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string decoderReason(const Magick::Exception& e) {
    if (dynamic_cast<const Magick::ErrorMissingDelegate*>(&e)) return "not an image the decoder knows";
    if (dynamic_cast<const Magick::ErrorResourceLimit*>(&e))
        return "too large to decode within the memory limit (" + oneLine(e.what()) + ")";
    return "cannot decode: " + oneLine(e.what());
}

bool readFile(const std::string& path, std::vector<char>& data, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not a picture";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (st.st_size == 0) {
        error = "empty file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "read error";
        return false;
    }
    return true;
}

void composeOnWhite(Magick::Image& image) {
    if (!image.matte()) return;
    Magick::Image white(Magick::Geometry(image.columns(), image.rows()), Magick::Color("white"));
    white.composite(image, 0, 0, Magick::OverCompositeOp);
    image = white;
}

}  // namespace

void initDecoder(const char* argv0) {
    Magick::InitializeMagick(argv0);
    MagickLib::SetMagickResourceLimit(MagickLib::WidthResource, kMaxSide);
    MagickLib::SetMagickResourceLimit(MagickLib::HeightResource, kMaxSide);
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, static_cast<long long>(kMaxPixels));
}

LoadOutcome loadPicture(const std::string& path, Resample resample, Picture& picture) {
    LoadOutcome outcome;
    std::vector<char> data;
    if (!readFile(path, data, outcome.error)) return outcome;

    const char* format = sniffFormat(data);
    if (!format) {
        outcome.error = "not an image the decoder knows";
        return outcome;
    }

    try {
        const Magick::Blob blob(data.data(), data.size());
        std::vector<char>().swap(data);

        Magick::Image image;
        image.subImage(0);
        image.subRange(1);
        image.magick(format);

        // The header alone first: refuse absurd sizes before decoding pixels.
        try {
            image.ping(blob);
        } catch (const Magick::Warning&) {
        }
        const unsigned long w = image.columns(), h = image.rows();
        if (w > kMaxSide || h > kMaxSide) {
            outcome.error = "picture of " + std::to_string(w) + " x " + std::to_string(h) +
                            " exceeds the limit of " + std::to_string(kMaxSide) + " pixels a side";
            return outcome;
        }
        if (static_cast<unsigned long long>(w) * h > kMaxPixels) {
            outcome.error = "picture of " + std::to_string(w) + " x " + std::to_string(h) +
                            " exceeds the limit of 250 megapixels";
            return outcome;
        }

        // Shrink on load: a JPEG can be decoded straight at a fraction of its
        // size (1/2, 1/4 or 1/8 by scaled DCT), never below the hint, which
        // saves most of the time and memory of a large photo's decode.
        Magick::Geometry hint;
        if (std::strcmp(format, "JPEG") == 0) hint = Magick::Geometry(kPictureWidth, kPictureHeight);

        try {
            image.read(blob, hint, format);
        } catch (const Magick::Warning& w) {
            outcome.warning = oneLine(w.what());
        }
        if (image.columns() == 0 || image.rows() == 0) {
            outcome.error = "cannot decode: no picture in the file";
            return outcome;
        }

        if (image.colorSpace() != Magick::RGBColorspace) image.colorSpace(Magick::RGBColorspace);
        composeOnWhite(image);

        if (image.columns() != kPictureWidth || image.rows() != kPictureHeight) {
            Magick::Geometry size(kPictureWidth, kPictureHeight);
            size.aspect(true);
            if (resample == Resample::Nearest) {
                image.sample(size);
            } else {
                image.filterType(Magick::BoxFilter);
                image.resize(size);
            }
        }

        const Magick::PixelPacket* pixels =
            image.getConstPixels(0, 0, kPictureWidth, kPictureHeight);
        if (!pixels) {
            outcome.error = "cannot decode: no pixels";
            return outcome;
        }
        for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) {
            picture[i] = {ScaleQuantumToChar(pixels[i].red), ScaleQuantumToChar(pixels[i].green),
                          ScaleQuantumToChar(pixels[i].blue)};
        }
    } catch (const Magick::Warning& w) {
        outcome.error = decoderReason(w);
        return outcome;
    } catch (const Magick::Exception& e) {
        outcome.error = decoderReason(e);
        return outcome;
    } catch (const std::exception& e) {
        outcome.error = std::string("cannot decode: ") + e.what();
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace tavorin::cli
