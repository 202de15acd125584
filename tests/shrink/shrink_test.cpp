// Shrink-on-load: a JPEG is decoded at a reduced size (scaled DCT, keeping
// at least 4 decoded pixels a frame pixel each way, as the picture is shown:
// turned upright and fitted) and then resampled as usual. Here the result is held
// against a full decode followed by the very same resampling: the full decode
// is saved losslessly as PPM and loaded through the same loader, which
// decodes PPM at full size.
#include <gtest/gtest.h>

#include <Magick++.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/load_picture.h"
#include "image/shrink_hint.h"
#include "synthetic_photo.h"
#include "picture.h"
#include "tavorin/tavorin.h"
#include "temp_folder.h"

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

// On photos at most 1% of the 127 x 63 screen cells may be classified
// differently, in either mode, and the picture's channels may differ by at
// most 2 levels on average. (Measured: up to 57 cells and 1.2 levels; a full
// decode made 1% brighter differs from the original by about as much.)
constexpr int kMaxDifferentCells = 80;
constexpr double kMaxMeanDifference = 2.0;

class DecoderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { cli::initDecoder("shrink_tests"); }
};
[[maybe_unused]] const auto* const kDecoder = ::testing::AddGlobalTestEnvironment(new DecoderEnvironment);

void put16(std::string& bytes, unsigned v) {
    bytes += static_cast<char>(v >> 8);
    bytes += static_cast<char>(v & 0xff);
}

// An EXIF segment (APP1) that records one thing, the orientation: a TIFF
// block in big-endian order with one directory entry.
std::string exifSegment(int orientation) {
    std::string tiff("MM\0\x2a\0\0\0\x08", 8);
    put16(tiff, 1);
    put16(tiff, 0x0112);  // Orientation, one SHORT
    put16(tiff, 3);
    tiff.append("\0\0\0\x01", 4);
    put16(tiff, static_cast<unsigned>(orientation));
    tiff.append(6, '\0');  // the value's padding, no next directory
    std::string segment("\xff\xe1");
    put16(segment, static_cast<unsigned>(2 + 6 + tiff.size()));
    return segment + std::string("Exif\0\0", 6) + tiff;
}

// The picture as a JPEG; orientation 2..8 is recorded in an EXIF segment
// right after the start of image, as cameras write it.
void writeJpeg(const synthetic::RgbImage& image, const fs::path& path, int quality = 90, int orientation = 1) {
    Magick::Image out(image.width, image.height, "RGB", Magick::CharPixel, image.rgb.data());
    out.quality(quality);
    out.magick("JPEG");
    Magick::Blob blob;
    out.write(&blob);
    std::string bytes(static_cast<const char*>(blob.data()), blob.length());
    if (orientation != 1) bytes.insert(2, exifSegment(orientation));
    test::writeBytes(path, bytes);
}

// The JPEG decoded at full size with no hint, turned upright, saved losslessly.
void writeFullDecode(const fs::path& jpeg, const fs::path& ppm) {
    Magick::Image full;
    full.read(jpeg.string());
    full.autoOrient();
    full.magick("PPM");
    full.write(ppm.string());
}

std::unique_ptr<Picture> load(const fs::path& path, cli::Resample resample = cli::Resample::Box,
                              Fit fit = Fit::Stretch) {
    auto picture = std::make_unique<Picture>();
    const auto loaded = cli::loadPicture(path.string(), {resample, fit}, *picture);
    EXPECT_TRUE(loaded) << path << ": " << (loaded ? "" : cli::describe(loaded.failure()));
    return picture;
}

int differentCells(const Picture& a, const Picture& b, DisplayMode mode) {
    auto samples = std::make_unique<SampleBuffer>();
    auto gridA = std::make_unique<ScreenGrid>(), gridB = std::make_unique<ScreenGrid>();
    samplePicture(a, *samples);
    classifyCells(*samples, {.mode = mode}, *gridA);
    samplePicture(b, *samples);
    classifyCells(*samples, {.mode = mode}, *gridB);
    int differ = 0;
    for (int x = 1; x <= kScreenColumns; ++x)
        for (int y = 1; y <= kScreenRows; ++y) differ += (*gridA)[x][y] != (*gridB)[x][y];
    return differ;
}

struct ChannelDifference {
    int largest = 0;
    double mean = 0;
};

ChannelDifference channelDifference(const Picture& a, const Picture& b) {
    ChannelDifference d;
    long sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (const int delta : {std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g), std::abs(a[i].b - b[i].b)}) {
            d.largest = std::max(d.largest, delta);
            sum += delta;
        }
    d.mean = static_cast<double>(sum) / (3.0 * a.size());
    return d;
}

struct PhotoCase {
    const char* name;
    int width, height;  // as stored
    int bound;          // cells that may differ; 0 where no reduced decode is possible
    int orientation = 1;
    Fit fit = Fit::Stretch;
};

class ShrinkOnLoad : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(ShrinkOnLoad, StaysCloseToAFullDecode) {
    const PhotoCase& c = GetParam();
    const test::TempFolder dir("tavorin-shrink");
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const fs::path jpeg = dir / "photo.jpg", ppm = dir / "full.ppm";
        writeJpeg(synthetic::photo(c.width, c.height, seed), jpeg, 90, c.orientation);
        writeFullDecode(jpeg, ppm);
        const auto shrunk = load(jpeg, cli::Resample::Box, c.fit), full = load(ppm, cli::Resample::Box, c.fit);
        const int mono = differentCells(*full, *shrunk, DisplayMode::Monochrome);
        const int colour = differentCells(*full, *shrunk, DisplayMode::Colour);
        const ChannelDifference channels = channelDifference(*full, *shrunk);
        RecordProperty("seed" + std::to_string(seed),
                       "monochrome " + std::to_string(mono) + ", colour " + std::to_string(colour) +
                           " cells differ; channels differ by " + std::to_string(channels.mean) +
                           " on average, at most " + std::to_string(channels.largest));
        EXPECT_LE(mono, c.bound);
        EXPECT_LE(colour, c.bound);
        EXPECT_LE(channels.mean, c.bound == 0 ? 0.0 : kMaxMeanDifference);
        if (c.bound == 0) {
            EXPECT_TRUE(*full == *shrunk) << "too small to reduce: decoded whole";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Photos, ShrinkOnLoad,
    ::testing::Values(
        // Reduced by 1/8, 1/4, 3/8 and 1/2, never below 508 x 252.
        PhotoCase{"camera_4_3", 2000, 1500, kMaxDifferentCells},
        PhotoCase{"camera_3_2", 3000, 2000, kMaxDifferentCells},
        PhotoCase{"wide", 1920, 1080, kMaxDifferentCells},
        PhotoCase{"eighth", 4064, 2016, kMaxDifferentCells},
        PhotoCase{"half", 1016, 504, kMaxDifferentCells},
        // Shown taller than wide, stored so or turned by EXIF: reduced by
        // what the picture needs as shown.
        PhotoCase{"portrait", 1500, 2000, kMaxDifferentCells},
        PhotoCase{"phone_turned", 2032, 1143, kMaxDifferentCells, 6},
        PhotoCase{"phone_turned_covering", 2000, 1500, kMaxDifferentCells, 8, Fit::Cover},
        PhotoCase{"contained", 2000, 1500, kMaxDifferentCells, 1, Fit::Contain},
        // Too small to reduce to 508 x 252 or more: decoded whole, the very
        // same result; also below the screen size, which the decoder would
        // scale up if it were given the hint.
        PhotoCase{"under_twice_the_hint", 1015, 504, 0},
        PhotoCase{"three_times_the_screen", 381, 189, 0},
        PhotoCase{"under_the_screen_size", 100, 50, 0},
        PhotoCase{"short", 600, 60, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// What the loader asks of the decoder holds for every shape, orientation
// and fit: decoded at the hint by the library, then turned and fitted, the
// part of the picture that the frame shows has at least 4 decoded pixels a
// frame pixel across and down; and a large photo is still decoded smaller.
TEST(ShrinkOnLoad, EveryPictureKeepsFourDecodedPixelsACellAsShown) {
    struct Stored {
        int width, height;
        bool turned;  // an EXIF orientation that swaps the sides
    };
    const Stored cases[] = {
        {4000, 3000, false}, {3000, 4000, false}, {4064, 2286, true}, {4032, 3024, true},
        {2286, 4064, true},  {6000, 1000, false}, {1000, 6000, true}, {1016, 1016, false},
    };
    const std::pair<Fit, const char*> fits[] = {
        {Fit::Stretch, "stretch"}, {Fit::Contain, "contain"}, {Fit::Cover, "cover"}};
    for (const Stored& c : cases)
        for (const auto& [fit, fitName] : fits) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.turned ? " turned" : "") +
                         ", fit " + fitName);
            const cli::DecodeSize hint = cli::shrinkHint(c.width, c.height, c.turned, fit);
            ASSERT_NE(hint.width, 0u);
            Magick::Image flat(Magick::Geometry(c.width, c.height), Magick::Color("grey"));
            flat.magick("JPEG");
            Magick::Blob blob;
            flat.write(&blob);
            Magick::Image decoded;
            decoded.read(blob, Magick::Geometry(hint.width, hint.height), "JPEG");
            const unsigned long across = c.turned ? decoded.rows() : decoded.columns();
            const unsigned long down = c.turned ? decoded.columns() : decoded.rows();
            const FitPlan plan = planFit(fit, across, down);
            EXPECT_GE(plan.source.width, 4 * plan.frame.width) << across << " x " << down << " decoded";
            EXPECT_GE(plan.source.height, 4 * plan.frame.height) << across << " x " << down << " decoded";
            if (c.width * c.height >= 4'000'000) {
                EXPECT_LT(decoded.columns(), static_cast<unsigned>(c.width));
            }
        }
}

// Nearest sampling picks single pixels of the file, not of a reduced decode
// (where each would be the average of a block).
TEST(ShrinkOnLoad, NearestSamplingDecodesWhole) {
    const test::TempFolder dir("tavorin-shrink");
    const fs::path jpeg = dir / "photo.jpg", ppm = dir / "full.ppm";
    writeJpeg(synthetic::photo(2000, 1500, 5), jpeg);
    writeFullDecode(jpeg, ppm);
    EXPECT_TRUE(*load(jpeg, cli::Resample::Nearest) == *load(ppm, cli::Resample::Nearest));
}

// The calculator's own size is still taken pixel for pixel: no reduction and
// no resampling, the decoder's pixels exactly.
TEST(ShrinkOnLoad, ScreenSizedJpegIsUsedPixelForPixel) {
    const test::TempFolder dir("tavorin-shrink");
    const fs::path jpeg = dir / "screen.jpg";
    writeJpeg(synthetic::photo(kPictureWidth, kPictureHeight, 9), jpeg, 75);
    const auto loaded = load(jpeg);

    Magick::Image full;
    full.read(jpeg.string());
    ASSERT_EQ(full.columns(), static_cast<unsigned>(kPictureWidth));
    ASSERT_EQ(full.rows(), static_cast<unsigned>(kPictureHeight));
    const Magick::PixelPacket* pixels = full.getConstPixels(0, 0, kPictureWidth, kPictureHeight);
    for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) {
        const Rgb expected{ScaleQuantumToChar(pixels[i].red), ScaleQuantumToChar(pixels[i].green),
                           ScaleQuantumToChar(pixels[i].blue)};
        ASSERT_EQ((*loaded)[i], expected) << "pixel " << i % kPictureWidth << ", " << i / kPictureWidth;
    }
}

}  // namespace
