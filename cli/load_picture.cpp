#include "load_picture.h"

#include <Magick++.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tavorin::cli {

namespace {

// Files are read into memory and handed to the decoder with their format
// named, so that nothing in a file's name or contents can make the library
// run a delegate, follow a path or pick a format we did not mean to read.
const char* sniffFormat(const std::uint8_t* d, std::size_t size) {
    auto starts = [&](const char* magic, std::size_t n, std::size_t at = 0) {
        return size >= at + n && std::memcmp(d + at, magic, n) == 0;
    };
    if (starts("BM", 2) || starts("BA", 2)) return "BMP";
    if (starts("\x89PNG\r\n\x1a\n", 8)) return "PNG";
    if (starts("\xff\xd8\xff", 3)) return "JPEG";
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "GIF";
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return "TIFF";
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "WEBP";
    if (size >= 2 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6') return "PNM";
    return nullptr;
}

// The library's messages read "client: reason (detail) reported by
// file:line (function)"; keep the reason and any detail, on one line.
std::string libraryMessage(const std::string& what) {
    std::string s = what;
    if (auto by = s.find(" reported by "); by != std::string::npos) s.erase(by);
    if (auto colon = s.find(": "); colon != std::string::npos && s.find(' ') > colon)
        s.erase(0, colon + 2);
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    // The detail is often the file name, which a blob does not have.
    for (const char* empty : {" ()", ", )"}) {
        for (auto at = s.find(empty); at != std::string::npos; at = s.find(empty)) {
            if (empty[0] == ',')
                s.replace(at, 3, ")");
            else
                s.erase(at, 3);
        }
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // What the PNG reader says when the data runs out.
    if (s == "Read Exception") return "unexpected end of file";
    return s.empty() ? "unknown fault" : s;
}

std::string sizeText(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string memoryReason() {
    return "too large to decode in the memory available (at most " + sizeText(kMaxDecoderMemory) + ")";
}

std::string decoderReason(const Magick::Exception& e) {
    if (dynamic_cast<const Magick::ErrorMissingDelegate*>(&e)) return "not an image the decoder knows";
    // The library's own text names its command-line options; ours is plainer.
    if (dynamic_cast<const Magick::ErrorResourceLimit*>(&e) ||
        dynamic_cast<const Magick::ErrorCache*>(&e))
        return memoryReason();
    return "cannot decode: " + libraryMessage(e.what());
}

// Opens without blocking, so that a named pipe or a device is refused by its
// type rather than waited on, and checks the type on the open file itself.
bool readFile(const std::string& path, Magick::Blob& blob, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};

    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not a picture";
        return false;
    }
    if (S_ISFIFO(st.st_mode)) {
        error = "is a named pipe, not a picture file";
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
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxFileBytes) {
        error = "file of " + std::to_string(size) + " bytes exceeds the limit of " +
                sizeText(kMaxFileBytes);
        return false;
    }

    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[size]);
    if (!data) {
        error = "not enough memory to read a file of " + std::to_string(size) + " bytes";
        return false;
    }
    std::size_t have = 0;
    while (have < size) {
        const ssize_t n = read(fd, data.get() + have, size - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("read error: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) break;  // the file shrank while we read it
        have += static_cast<std::size_t>(n);
    }
    if (have == 0) {
        error = "empty file";
        return false;
    }
    blob.updateNoCopy(data.release(), have, Magick::Blob::NewAllocator);
    return true;
}

// GraphicsMagick reads the fourth byte of a 32-bit BI_RGB bitmap as alpha,
// but the format leaves that byte unused and writers put zero there: a BMP
// that would come out wholly transparent is read as opaque instead.
void dropUnusedBmpAlpha(Magick::Image& image) {
    const unsigned long w = image.columns(), h = image.rows();
    for (unsigned long y = 0; y < h; ++y) {
        const Magick::PixelPacket* row = image.getConstPixels(0, static_cast<long>(y), w, 1);
        if (!row) return;
        for (unsigned long x = 0; x < w; ++x)
            if (row[x].opacity != TransparentOpacity) return;
    }
    image.matte(false);
}

// Composes the picture onto white in place, row by row, so that a large
// picture needs no second full-size copy.
void composeOnWhite(Magick::Image& image) {
    if (!image.matte()) return;
    image.modifyImage();
    const unsigned long w = image.columns(), h = image.rows();
    for (unsigned long y = 0; y < h; ++y) {
        Magick::PixelPacket* row = image.getPixels(0, static_cast<long>(y), w, 1);
        if (!row) throw std::runtime_error("cannot compose the transparent pixels");
        for (unsigned long x = 0; x < w; ++x) {
            Magick::PixelPacket& p = row[x];
            const double t = static_cast<double>(p.opacity) / MaxRGB;  // 1 = transparent
            auto over = [t](Magick::Quantum c) {
                return static_cast<Magick::Quantum>(c * (1.0 - t) + MaxRGB * t + 0.5);
            };
            p.red = over(p.red);
            p.green = over(p.green);
            p.blue = over(p.blue);
            p.opacity = OpaqueOpacity;
        }
        image.syncPixels();
    }
    image.matte(false);
}

// The one resampling of a decoded picture into the frame, with its fit:
// Cover first crops the part that is seen, Contain scales to a smaller
// frame and leaves the margins white. Sets where the picture lies.
bool resampleIntoFrame(Magick::Image& image, Resample resample, Fit fit, Picture& picture,
                       PixelArea& content) {
    const FitPlan plan = planFit(fit, image.columns(), image.rows());
    const PixelArea& frame = plan.frame;
    if (plan.source.width != static_cast<int>(image.columns()) ||
        plan.source.height != static_cast<int>(image.rows()))
        image.crop(Magick::Geometry(plan.source.width, plan.source.height, plan.source.x, plan.source.y));
    if (static_cast<int>(image.columns()) != frame.width || static_cast<int>(image.rows()) != frame.height) {
        Magick::Geometry target(frame.width, frame.height);
        target.aspect(true);
        if (resample == Resample::Nearest) {
            image.sample(target);
        } else {
            image.filterType(Magick::BoxFilter);
            image.resize(target);
        }
    }

    const Magick::PixelPacket* pixels = image.getConstPixels(0, 0, frame.width, frame.height);
    if (!pixels) return false;
    picture.fill(kPaper);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const Magick::PixelPacket& p = pixels[y * frame.width + x];
            picture[(frame.y + y) * kPictureWidth + frame.x + x] = {
                ScaleQuantumToChar(p.red), ScaleQuantumToChar(p.green), ScaleQuantumToChar(p.blue)};
        }
    content = frame;
    return true;
}

LoadOutcome decode(const Magick::Blob& blob, const char* format, Resample resample, Fit fit,
                   Picture& picture) {
    LoadOutcome outcome;
    try {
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
        const std::string size = std::to_string(w) + " x " + std::to_string(h);
        if (w > kMaxSide || h > kMaxSide) {
            outcome.error = "picture of " + size + " exceeds the limit of " +
                            std::to_string(kMaxSide) + " pixels a side";
            return outcome;
        }
        if (static_cast<unsigned long long>(w) * h > kMaxPixels) {
            outcome.error = "picture of " + size + " exceeds the limit of 250 megapixels";
            return outcome;
        }

        // Shrink on load: a JPEG can be decoded straight at a fraction of its
        // size (M/8 by scaled DCT), never below the hint, which saves most of
        // the time and memory of a large photo's decode. The hint keeps at
        // least 4 decoded pixels a cell each way, so that the Box resampling
        // still averages (nearer 127 x 63 it would keep or drop thin lines
        // whole); and it is given only to pictures at least that large,
        // since the decoder scales smaller ones up to meet it. Nearest
        // sampling promises single pixels of the file, so it decodes whole.
        Magick::Geometry hint;
        constexpr unsigned long kHintWidth = 4 * kPictureWidth, kHintHeight = 4 * kPictureHeight;
        if (std::strcmp(format, "JPEG") == 0 && resample == Resample::Box && w >= kHintWidth &&
            h >= kHintHeight)
            hint = Magick::Geometry(kHintWidth, kHintHeight);

        try {
            image.read(blob, hint, format);
        } catch (const Magick::WarningCorruptImage& w) {
            // Data is missing or broken (a truncated download, say): what the
            // decoder made of it is not the picture. Stray bytes between a
            // JPEG's segments, which many cameras and editors leave before
            // the end marker, cost no pixel: that picture is whole.
            const std::string message = libraryMessage(w.what());
            if (message.find("extraneous bytes before marker") == std::string::npos) {
                outcome.error = "cannot decode: " + message;
                return outcome;
            }
            outcome.warning = message;
        } catch (const Magick::Warning& w) {
            outcome.warning = libraryMessage(w.what());
        }
        if (image.columns() == 0 || image.rows() == 0) {
            outcome.error = "cannot decode: no picture in the file";
            return outcome;
        }

        if (image.colorSpace() != Magick::RGBColorspace) image.colorSpace(Magick::RGBColorspace);
        if (image.matte() && std::strcmp(format, "BMP") == 0) dropUnusedBmpAlpha(image);
        composeOnWhite(image);

        if (!resampleIntoFrame(image, resample, fit, picture, outcome.content)) {
            outcome.error = "cannot decode: no pixels";
            return outcome;
        }
    } catch (const Magick::Warning& w) {
        outcome.error = decoderReason(w);
        return outcome;
    } catch (const Magick::Exception& e) {
        outcome.error = decoderReason(e);
        return outcome;
    } catch (const std::bad_alloc&) {
        outcome.error = memoryReason();
        return outcome;
    } catch (const std::exception& e) {
        outcome.error = std::string("cannot decode: ") + e.what();
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace

void initDecoder(const char* argv0) {
    Magick::InitializeMagick(argv0);
    // The side and pixel limits are ours, checked on the header so that the
    // reason can name them; the library's own limits of that kind would make
    // some coders fail first with a message of their own. What bounds the
    // decoding itself is memory: every picture is decoded on the heap within
    // kMaxDecoderMemory, with no pixel cache in mapped or plain temporary
    // files, which could fill the disk and which a crash would leave behind.
    MagickLib::SetMagickResourceLimit(MagickLib::MemoryResource,
                                      static_cast<long long>(kMaxDecoderMemory));
    MagickLib::SetMagickResourceLimit(MagickLib::MapResource, 0);
    MagickLib::SetMagickResourceLimit(MagickLib::DiskResource, 0);
    // One thread. The library's worker threads save nothing here: a 24
    // megapixel PNG converts no faster with 2, 4 or 15 of them than with
    // one, and small pictures (a reduced JPEG decode) slower. Each also
    // reserves a stack, and where the system then refuses a thread, as under
    // a cap on memory, the OpenMP runtime ends the process with its own
    // message instead of letting the picture be refused.
    MagickLib::SetMagickResourceLimit(MagickLib::ThreadsResource, 1);
}

LoadOutcome loadPicture(const std::string& path, Resample resample, Picture& picture, Fit fit) {
    LoadOutcome outcome;
    Magick::Blob blob;
    if (!readFile(path, blob, outcome.error)) return outcome;
    const char* format =
        sniffFormat(static_cast<const std::uint8_t*>(blob.data()), blob.length());
    if (!format) {
        outcome.error = "not an image the decoder knows";
        return outcome;
    }
    return decode(blob, format, resample, fit, picture);
}

LoadOutcome loadPicture(const std::uint8_t* data, std::size_t size, Resample resample,
                        Picture& picture, Fit fit) {
    LoadOutcome outcome;
    if (size == 0) {
        outcome.error = "empty file";
        return outcome;
    }
    const char* format = sniffFormat(data, size);
    if (!format) {
        outcome.error = "not an image the decoder knows";
        return outcome;
    }
    return decode(Magick::Blob(data, size), format, resample, fit, picture);
}

}  // namespace tavorin::cli
