// The core's resampling of a decoded picture into the frame, which the
// command line and the page share: worked out by hand on small pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tavorin/tavorin.h"

namespace tavorin {
namespace {

using Rgba = std::vector<std::uint8_t>;

Picture frameOf(unsigned long w, unsigned long h, const Rgba& pixels, Fit fit, Resample resample,
                PixelArea* content = nullptr, PixelLayout layout = PixelLayout::Rgba) {
    FrameBuilder builder(w, h, fit, resample, layout);
    builder.addRows(pixels.data(), h);
    Picture picture;
    const PixelArea area = builder.finish(picture);
    if (content) *content = area;
    return picture;
}

Rgba grey(unsigned long w, unsigned long h, std::uint8_t (*level)(unsigned long x, unsigned long y)) {
    Rgba pixels;
    for (unsigned long y = 0; y < h; ++y)
        for (unsigned long x = 0; x < w; ++x) {
            const std::uint8_t v = level(x, y);
            pixels.insert(pixels.end(), {v, v, v, 255});
        }
    return pixels;
}

TEST(FrameBuilder, AFrameSizedPictureComesOutPixelForPixelAndTransparencyOnWhite) {
    Rgba pixels = grey(kPictureWidth, kPictureHeight, [](unsigned long x, unsigned long y) {
        return static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
    });
    pixels[3] = 0;                       // (0, 0) transparent: white
    pixels[4] = 100, pixels[7] = 128;    // (1, 0) red 100 at half alpha: (100*128 + 255*127 + 127) / 255
    for (const Resample resample : {Resample::Box, Resample::Nearest}) {
        const Picture p = frameOf(kPictureWidth, kPictureHeight, pixels, Fit::Stretch, resample);
        EXPECT_EQ(p[0], (Rgb{255, 255, 255}));
        EXPECT_EQ(p[1].r, 177);
        EXPECT_EQ(p[kPictureWidth * 62 + 126], (Rgb{(126 * 7 + 62 * 13) % 256, (126 * 7 + 62 * 13) % 256, (126 * 7 + 62 * 13) % 256}));
    }
}

TEST(FrameBuilder, BoxAveragesTheAreaEachPixelCoversNearestPicksTheCentre) {
    // 254 x 63: each frame pixel covers two columns, 0 and 200 alternating.
    const Rgba stripes = grey(2 * kPictureWidth, kPictureHeight,
                              [](unsigned long x, unsigned long) { return static_cast<std::uint8_t>(x % 2 ? 200 : 0); });
    EXPECT_EQ(frameOf(2 * kPictureWidth, kPictureHeight, stripes, Fit::Stretch, Resample::Box)[5].r, 100);
    // The centre of frame pixel j lies at source column 2j + 1.
    EXPECT_EQ(frameOf(2 * kPictureWidth, kPictureHeight, stripes, Fit::Stretch, Resample::Nearest)[5].r, 200);
    // 3 x 1 onto 127 x 63: thirds of a source pixel are shared by the frame
    // pixels across each border, weighted by how much of it each covers.
    const Rgba three{0, 0, 0, 255, 90, 90, 90, 255, 255, 255, 255, 255};
    const Picture up = frameOf(3, 1, three, Fit::Stretch, Resample::Box);
    EXPECT_EQ(up[0].r, 0);
    EXPECT_EQ(up[42].r, (0 * 1 + 90 * 2 + 1) / 3);  // column 42 covers [126, 129) of 381: 1 of pixel 0, 2 of pixel 1
    EXPECT_EQ(up[126].r, 255);
}

TEST(FrameBuilder, ContainLeavesWhiteMarginsCoverCropsTheMiddle) {
    const Rgba black = grey(100, 100, [](unsigned long, unsigned long) { return std::uint8_t{0}; });
    PixelArea content;
    const Picture contained = frameOf(100, 100, black, Fit::Contain, Resample::Box, &content);
    EXPECT_EQ(content, (PixelArea{32, 0, 63, 63}));
    EXPECT_EQ(contained[0], kPaper);
    EXPECT_EQ(contained[32].r, 0);
    // Cover keeps the middle 100 x 50 rows of a picture whose top and
    // bottom quarters are white.
    const Rgba banded = grey(100, 100, [](unsigned long, unsigned long y) {
        return static_cast<std::uint8_t>(y < 25 || y >= 75 ? 255 : 0);
    });
    const Picture covered = frameOf(100, 100, banded, Fit::Cover, Resample::Nearest, &content);
    EXPECT_EQ(content, kWholePicture);
    EXPECT_EQ(covered[0].r, 0);
    EXPECT_EQ(covered[kPictureWidth * 62 + 126].r, 0);
}

// The browser's opaque layout (blue first, the fourth byte anything) gives
// the frame of the same picture in RGBA; and a run of pixels mixing opaque
// and transparent ones sums to what each pixel composed onto white gives.
TEST(FrameBuilder, BgrxIsTheSamePictureOpaqueAndMixedAlphaSumsPixelByPixel) {
    const unsigned long w = 1000, h = 130;
    Rgba rgba, bgrx, opaque;
    for (unsigned long i = 0; i < w * h; ++i) {
        const auto r = static_cast<std::uint8_t>(i * 7), g = static_cast<std::uint8_t>(i * 13 + 5),
                   b = static_cast<std::uint8_t>(i / 3), a = static_cast<std::uint8_t>(i % 5 ? 255 : i * 31);
        rgba.insert(rgba.end(), {r, g, b, a});
        opaque.insert(opaque.end(), {r, g, b, 255});
        bgrx.insert(bgrx.end(), {b, g, r, a});
    }
    for (const Fit fit : {Fit::Stretch, Fit::Contain, Fit::Cover})
        for (const Resample resample : {Resample::Box, Resample::Nearest}) {
            EXPECT_EQ(frameOf(w, h, bgrx, fit, resample, nullptr, PixelLayout::Bgrx),
                      frameOf(w, h, opaque, fit, resample));
            // Each transparent pixel composed alone, then the picture opaque.
            Rgba composed = rgba;
            for (std::size_t i = 0; i < composed.size(); i += 4) {
                const unsigned a = composed[i + 3];
                for (std::size_t k = 0; k < 3; ++k)
                    composed[i + k] = static_cast<std::uint8_t>((composed[i + k] * a + 255u * (255u - a) + 127u) / 255u);
                composed[i + 3] = 255;
            }
            EXPECT_EQ(frameOf(w, h, rgba, fit, resample), frameOf(w, h, composed, fit, resample));
        }
}

}  // namespace
}  // namespace tavorin
