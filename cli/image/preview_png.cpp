/*
 * Draws the screen's preview, encodes it as a PNG in memory and only then hands the bytes to the
 * PendingFile, so a failed encoding returns io_error before prepare is called. Committing the file
 * is left to the caller.
 */
#include "image/preview_png.h"

#include <Magick++.h>

#include <memory>
#include <ostream>

#include "image/decode_sandbox.h"
#include "replace_file.h"

namespace tavorin::cli {

std::error_code preparePreviewPng(PendingFile& file, const std::string& path, const Screen& screen,
                                  Existing existing) {
    auto preview = std::make_unique<PreviewImage>();
    renderPreview(screen, *preview);

    Magick::Blob png;
    try {
        // Lives to the end of the try block, so it spans the whole encoding.
        const auto held = holdDecoderStarts();
        Magick::Image image(kPreviewWidth, kPreviewHeight, "RGB", Magick::CharPixel, preview->data());
        image.depth(8);
        image.magick("PNG");
        image.write(&png);
    } catch (const Magick::Exception&) {
        return std::make_error_code(std::errc::io_error);
    }
    return file.prepare(path, [&](std::ostream& out) {
        out.write(static_cast<const char*>(png.data()), static_cast<std::streamsize>(png.length()));
        // The stream's state after the write tells prepare whether the bytes went out.
        return static_cast<bool>(out);
    }, existing);
}

}  // namespace tavorin::cli
