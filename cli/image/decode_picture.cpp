#include "image/decode_picture.h"

#include <Magick++.h>
#include <webp/demux.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "image/library_phrases.h"
#include "image/shrink_hint.h"
#include "image/unused_text.h"
#include "image/viewed_layout.h"

namespace tavorin::cli {

namespace {

using Kind = Failure::Kind;

// What the library reports through its handlers rather than through the
// exceptions of one call: the first warning of the picture being decoded.
std::string handlerWarning;
FatalHook fatalHook = nullptr;

std::string handlerText(const char* reason, const char* description) {
    std::string text = reason ? reason : "";
    if (description && *description) text.append(" (").append(description).append(")");
    return text;
}

void onWarning(const MagickLib::ExceptionType, const char* reason, const char* description) {
    const std::string text = handlerText(reason, description);
    if (handlerWarning.empty() && !libraryChatter(text)) handlerWarning = libraryWarning(text);
}

// The library's handler type is noreturn in its GNU spelling, which clang matches.
__attribute__((noreturn)) void onFatal(const MagickLib::ExceptionType, const char* reason, const char* description) {
    const std::string text = cleanLibraryMessage(handlerText(reason, description));
    if (fatalHook) fatalHook(text);
    std::abort();
}

std::string memoryMiB() { return std::to_string(kMaxDecoderMemory >> 20); }

Failure memoryError() { return {Kind::NeedsMemory, memoryMiB()}; }

Failure decoderError(const Magick::Exception& e) {
    if (dynamic_cast<const Magick::ErrorMissingDelegate*>(&e)) return {Kind::NotAPicture, ""};
    // The library's own text names its command-line options; ours is plainer.
    if (dynamic_cast<const Magick::ErrorResourceLimit*>(&e) || dynamic_cast<const Magick::ErrorCache*>(&e))
        return memoryError();
    Failure error = libraryError(e.what(), Kind::Damaged);
    if (error.kind == Kind::NeedsMemory) error.detail = memoryMiB();
    return error;
}

Failure sizeError(unsigned long long w, unsigned long long h) {
    std::string text = "picture of ";
    text.append(std::to_string(w)).append(" x ").append(std::to_string(h)).append(" exceeds the limit of ");
    if (w > kMaxSide || h > kMaxSide) return {Kind::TooLarge, text.append(std::to_string(kMaxSide)).append(" pixels a side")};
    if (w * h > kMaxPixels) return {Kind::TooLarge, text.append("250 megapixels")};
    return {Kind::Unreadable, ""};
}

bool withinLimits(unsigned long long w, unsigned long long h) {
    return w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// GraphicsMagick reads the fourth byte of a 32-bit BI_RGB bitmap as alpha,
// but the format leaves that byte unused and writers put zero there: a BMP
// that would come out wholly transparent is read as opaque instead.
void dropUnusedBmpAlpha(Magick::Image& image) {
    const unsigned long w = image.columns(), h = image.rows();
    for (unsigned long y = 0; y < h; ++y) {
        const Magick::PixelPacket* row = image.getConstPixels(0, static_cast<int>(y), static_cast<unsigned int>(w), 1);
        if (!row) return;
        for (unsigned long x = 0; x < w; ++x)
            if (row[x].opacity != TransparentOpacity) return;
    }
    image.matte(false);
}

// Whether the memory for a decode of so many pixels can be had: libwebp's
// RGBA buffer and the library's pixels. Only reserved, never touched.
bool roomFor(unsigned long long pixels) {
    const unsigned long long bytes = pixels * (4 + sizeof(Magick::PixelPacket));
    void* volatile room = std::malloc(static_cast<std::size_t>(bytes));
    std::free(room);
    return room != nullptr;
}

// The library reads a still WebP only; an animated one (the animation flag
// of its extended header) gives its first frame through libwebp's demuxer.
bool animatedWebp(const std::uint8_t* data, std::size_t size) {
    return size > 20 && std::memcmp(data + 12, "VP8X", 4) == 0 && (data[20] & 0x02);
}

std::optional<Failure> firstWebpFrame(const std::uint8_t* data, std::size_t size, Magick::Image& image) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return Failure{Kind::Damaged, ""};
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData webp{data, size};
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&webp, &options),
                                                                          WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) return Failure{Kind::Damaged, "its animation is not valid"};
    std::uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &rgba, &timestamp))
        return Failure{Kind::Damaged, "its first frame cannot be decoded"};
    image.read(info.canvas_width, info.canvas_height, "RGBA", Magick::CharPixel, rgba);
    return std::nullopt;
}

// Reads the picture whole, or shrunk on load; the failure when it is refused.
std::optional<Failure> readImage(const std::uint8_t* data, std::size_t size, const PictureFormat& format,
                                 const LoadRequest& request, Magick::Image& image, std::string& warning) {
    const char* name = format.name;
    const bool jpeg = std::strcmp(name, "JPEG") == 0;
    if (format.sizeInvalid) return Failure{Kind::Damaged, "its header gives no valid width and height"};
    // The header reader of a GIF or TIFF may see a different size than the
    // library's (a logical screen, another directory): it decides.
    if (format.sizeKnown && !withinLimits(format.width, format.height) &&
        (jpeg || std::strcmp(name, "PNM") == 0 || std::strcmp(name, "WEBP") == 0))
        return sizeError(format.width, format.height);
    // libwebp says only that it returned no data when its buffer cannot be
    // had; whether the picture's buffers fit is asked first.
    if (std::strcmp(name, "WEBP") == 0 && format.sizeKnown && !roomFor(format.width * format.height))
        return memoryError();
    if (std::strcmp(name, "WEBP") == 0 && animatedWebp(data, size)) {
        if (!format.sizeKnown) return Failure{Kind::Damaged, "its header is not valid"};
        return firstWebpFrame(data, size, image);
    }

    const Magick::Blob blob(data, size);
    image.subImage(0);
    image.subRange(1);
    image.magick(name);

    // A JPEG's size comes from its frame header: the library's own header
    // pass reads every scan of a progressive file. Others are pinged.
    unsigned long w = format.width, h = format.height;
    if (!jpeg || !format.sizeKnown) {
        try {
            image.ping(blob);
        } catch (const Magick::Warning&) {
        }
        w = image.columns();
        h = image.rows();
        if (!withinLimits(w, h)) return sizeError(w, h);
    }

    // Shrink on load: a JPEG can be decoded straight at a fraction of its
    // size (M/8 by scaled DCT), never below the hint each way, which saves
    // most of the time and memory of a large photo's decode. The hint is
    // what the picture needs as it will be shown: turned upright and
    // fitted into the frame. Nearest sampling promises single pixels of
    // the file, so it decodes whole.
    Magick::Geometry hint;
    if (jpeg && request.resample == Resample::Box) {
        const bool turned =
            request.orientation == Orientation::Apply && swapsSides(jpegExifOrientation(data, size));
        const DecodeSize least = shrinkHint(w, h, turned, request.fit);
        // At most the picture's sides, which are within kMaxSide.
        if (least.width != 0)
            hint = Magick::Geometry(static_cast<unsigned int>(least.width), static_cast<unsigned int>(least.height));
    }

    try {
        image.read(blob, hint, name);
    } catch (const Magick::WarningCorruptImage& corrupt) {
        // Data is missing or broken (a truncated download, say): what the
        // decoder made of it is not the picture. Stray bytes between a
        // JPEG's segments, which many cameras and editors leave before
        // the end marker, cost no pixel: that picture is whole.
        const std::string message = libraryWarning(corrupt.what());
        if (message.find("extraneous bytes before marker") == std::string::npos)
            return libraryError(corrupt.what(), Kind::Damaged);
        warning = message;
    } catch (const Magick::Warning& other) {
        if (!libraryChatter(other.what())) warning = libraryWarning(other.what());
    }
    return std::nullopt;
}

}  // namespace

void initDecoder(const char* argv0) {
    // The library's own signal handlers would print "quitting due to
    // signal" and end the process its way; interrupts are ours to handle.
    MagickLib::ExceptionInfo exception;
    MagickLib::GetExceptionInfo(&exception);
    MagickLib::InitializeMagickEx(argv0, MAGICK_OPT_NO_SIGNAL_HANDER, &exception);
    MagickLib::DestroyExceptionInfo(&exception);
    // No library text reaches the terminal by itself: warnings are kept for
    // the picture's one warning line, and a fatal fault ends the decode.
    MagickLib::SetWarningHandler(onWarning);
    MagickLib::SetErrorHandler(onWarning);
    MagickLib::SetFatalErrorHandler(onFatal);
    // The side and pixel limits are ours, checked on the header so that the
    // reason can name them; the library's own limits of that kind would make
    // some coders fail first with a message of their own. What bounds the
    // decoding itself is memory: every picture is decoded on the heap within
    // kMaxDecoderMemory, with no pixel cache in mapped or plain temporary
    // files, which could fill the disk and which a crash would leave behind.
    MagickLib::SetMagickResourceLimit(MagickLib::MemoryResource, static_cast<long long>(kMaxDecoderMemory));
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

void setDecoderFatalHook(FatalHook hook) { fatalHook = hook; }

// The OpenMP thread count is kept per thread: a thread other than the one
// that set it would start the library's workers again.
void limitDecoderThreads() { MagickLib::SetMagickResourceLimit(MagickLib::ThreadsResource, 1); }

namespace {

// The decoded picture into the frame by the core's resampling, which
// composes it onto white; the page does the same with the browser's pixels.
// Row by row, so that a large picture needs no second full-size copy. Sets
// where the picture lies.
bool resampleIntoFrame(const Magick::Image& image, const LoadRequest& request, Picture& picture, PixelArea& content) {
    const unsigned long w = image.columns(), h = image.rows();
    const bool matte = image.matte();
    FrameBuilder frame(w, h, request.fit, request.resample);
    std::vector<std::uint8_t> rgba(4 * w);
    for (unsigned long y = 0; y < h; ++y) {
        const Magick::PixelPacket* row = image.getConstPixels(0, static_cast<int>(y), static_cast<unsigned int>(w), 1);
        if (!row) return false;
        for (unsigned long x = 0; x < w; ++x) {
            const Magick::PixelPacket& p = row[x];
            rgba[4 * x] = ScaleQuantumToChar(p.red);
            rgba[4 * x + 1] = ScaleQuantumToChar(p.green);
            rgba[4 * x + 2] = ScaleQuantumToChar(p.blue);
            rgba[4 * x + 3] = matte ? 255 - ScaleQuantumToChar(p.opacity) : 255;  // opacity 0 is opaque
        }
        frame.addRow(rgba.data());
    }
    content = frame.finish(picture);
    return true;
}

}  // namespace

Expected<Loaded> decodePicture(const std::uint8_t* data, std::size_t size, const PictureFormat& format,
                               const LoadRequest& request, Picture& picture) {
    Loaded loaded;
    handlerWarning.clear();
    try {
        std::vector<std::uint8_t> kept;
        if (withoutUnusedText(data, size, format, kept)) {
            data = kept.data();
            size = kept.size();
        }
        Magick::Image image;
        if (auto refused = readImage(data, size, format, request, image, loaded.warning)) return *refused;
        if (loaded.warning.empty()) loaded.warning = handlerWarning;
        if (image.columns() == 0 || image.rows() == 0) return Failure{Kind::Damaged, "no picture in the file"};

        if (std::strcmp(format.name, "GIF") == 0)
            if (auto refused = placeOnLogicalScreen(image)) return *refused;
        if (request.orientation == Orientation::Apply) applyOrientation(image, data, size, format);

        if (image.colorSpace() != Magick::RGBColorspace) image.colorSpace(Magick::RGBColorspace);
        if (image.matte() && std::strcmp(format.name, "BMP") == 0) dropUnusedBmpAlpha(image);

        if (!resampleIntoFrame(image, request, picture, loaded.content)) return Failure{Kind::Damaged, "no pixels"};
    } catch (const Magick::Exception& e) {
        return decoderError(e);
    } catch (const std::bad_alloc&) {
        return memoryError();
    } catch (const std::exception& e) {
        return Failure{Kind::Damaged, e.what()};
    }
    return loaded;
}

}  // namespace tavorin::cli
