// Shrink-on-load: a JPEG is decoded at a reduced size (scaled DCT, never
// below 127 x 63) and then resampled as usual. Here the result is held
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

struct TempDir : test::TempFolder {
    TempDir() : TempFolder("tavorin-shrink") {}
    fs::path operator/(const std::string& name) const { return path() / name; }
};

void writeJpeg(const synthetic::RgbImage& image, const fs::path& path, int quality = 90) {
    Magick::Image out(image.width, image.height, "RGB", Magick::CharPixel, image.rgb.data());
    out.quality(quality);
    out.magick("JPEG");
    out.write(path.string());
}

// The JPEG decoded at full size with no hint, saved losslessly.
void writeFullDecode(const fs::path& jpeg, const fs::path& ppm) {
    Magick::Image full;
    full.read(jpeg.string());
    full.magick("PPM");
    full.write(ppm.string());
}

std::unique_ptr<Picture> load(const fs::path& path, cli::Resample resample = cli::Resample::Box) {
    auto picture = std::make_unique<Picture>();
    const auto loaded = cli::loadPicture(path.string(), {resample}, *picture);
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
    int width, height;
    int bound;  // cells that may differ; 0 where no reduced decode is possible
};

class ShrinkOnLoad : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(ShrinkOnLoad, StaysCloseToAFullDecode) {
    const PhotoCase& c = GetParam();
    TempDir dir;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const fs::path jpeg = dir / "photo.jpg", ppm = dir / "full.ppm";
        writeJpeg(synthetic::photo(c.width, c.height, seed), jpeg);
        writeFullDecode(jpeg, ppm);
        const auto shrunk = load(jpeg), full = load(ppm);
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
        // Too small to reduce to 508 x 252 or more: decoded whole, the very
        // same result; also below the screen size, which the decoder would
        // scale up if it were given the hint.
        PhotoCase{"under_twice_the_hint", 1015, 504, 0},
        PhotoCase{"three_times_the_screen", 381, 189, 0},
        PhotoCase{"under_the_screen_size", 100, 50, 0},
        PhotoCase{"short", 600, 60, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// Nearest sampling picks single pixels of the file, not of a reduced decode
// (where each would be the average of a block).
TEST(ShrinkOnLoad, NearestSamplingDecodesWhole) {
    TempDir dir;
    const fs::path jpeg = dir / "photo.jpg", ppm = dir / "full.ppm";
    writeJpeg(synthetic::photo(2000, 1500, 5), jpeg);
    writeFullDecode(jpeg, ppm);
    EXPECT_TRUE(*load(jpeg, cli::Resample::Nearest) == *load(ppm, cli::Resample::Nearest));
}

// The calculator's own size is still taken pixel for pixel: no reduction and
// no resampling, the decoder's pixels exactly.
TEST(ShrinkOnLoad, ScreenSizedJpegIsUsedPixelForPixel) {
    TempDir dir;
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
