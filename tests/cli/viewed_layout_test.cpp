// The picture as viewers show it: the eight EXIF orientations in each format
// that carries them, and a GIF frame on its logical screen. Every fixture is
// made here: a picture of black and white blocks, written by the library,
// its orientation added as each format stores it.
#include <gtest/gtest.h>
#include <Magick++.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/load_picture.h"
#include "image/viewed_layout.h"

namespace tavorin::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 4 x 2 blocks of 8 pixels, each black or white, no two layouts alike
// under any turn or mirror.
constexpr int kBlock = 8, kColumns = 4, kRows = 2;
constexpr bool kDark[kRows][kColumns] = {{true, true, false, true}, {false, false, false, true}};

// The stored picture, or as orientation `o` shows it (sides swapped for 5-8).
Magick::Image blocks(int o) {
    const bool swapped = o >= 5;
    const int w = swapped ? kRows : kColumns, h = swapped ? kColumns : kRows;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * kBlock) * h * kBlock * 3);
    for (int y = 0; y < h * kBlock; ++y)
        for (int x = 0; x < w * kBlock; ++x) {
            // Where shown block (bx, by) is stored, as the EXIF standard defines each value.
            const int bx = x / kBlock, by = y / kBlock;
            int sx = bx, sy = by;
            switch (o) {
                case 2: sx = kColumns - 1 - bx; break;
                case 3: sx = kColumns - 1 - bx, sy = kRows - 1 - by; break;
                case 4: sy = kRows - 1 - by; break;
                case 5: sx = by, sy = bx; break;
                case 6: sx = by, sy = kRows - 1 - bx; break;
                case 7: sx = kColumns - 1 - by, sy = kRows - 1 - bx; break;
                case 8: sx = kColumns - 1 - by, sy = bx; break;
                default: break;
            }
            const std::uint8_t v = kDark[sy][sx] ? 0 : 255;
            const std::size_t at = (static_cast<std::size_t>(y) * w * kBlock + x) * 3;
            rgb[at] = rgb[at + 1] = rgb[at + 2] = v;
        }
    return Magick::Image(w * kBlock, h * kBlock, "RGB", Magick::CharPixel, rgb.data());
}

Bytes write(Magick::Image image, const std::string& format) {
    if (format == "WEBP") image.defineValue("webp", "lossless", "true");
    if (format == "JPEG") image.quality(100);
    Magick::Blob blob;
    image.magick(format);
    image.write(&blob);
    const auto* p = static_cast<const std::uint8_t*>(blob.data());
    return {p, p + blob.length()};
}

void put(Bytes& b, std::uint32_t v, int bytes, bool little) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * (little ? i : bytes - 1 - i))));
}

// An EXIF block with one entry, Orientation, in either byte order.
Bytes exif(int o, bool little) {
    Bytes t = little ? Bytes{'I', 'I'} : Bytes{'M', 'M'};
    put(t, 42, 2, little);
    put(t, 8, 4, little);
    put(t, 1, 2, little);
    put(t, 0x0112, 2, little);
    put(t, 3, 2, little);
    put(t, 1, 4, little);
    put(t, static_cast<std::uint32_t>(o), 2, little);
    put(t, 0, 2, little);
    put(t, 0, 4, little);
    return t;
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

// The stored picture in `format` with orientation `o` recorded as the
// format records it.
Bytes oriented(const std::string& format, int o) {
    Magick::Image image = blocks(1);
    if (format == "TIFF") {
        image.orientation(static_cast<Magick::OrientationType>(o));
        return write(image, "TIFF");
    }
    Bytes file = write(image, format);
    if (format == "JPEG") {  // an APP1 segment after the start of image
        Bytes segment{0xff, 0xe1};
        const Bytes body = exif(o, false);
        put(segment, static_cast<std::uint32_t>(2 + 6 + body.size()), 2, false);
        segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
        segment.insert(segment.end(), body.begin(), body.end());
        file.insert(file.begin() + 2, segment.begin(), segment.end());
    } else if (format == "PNG") {  // an eXIf chunk after IHDR
        const Bytes body = exif(o, true);
        Bytes chunk;
        put(chunk, static_cast<std::uint32_t>(body.size()), 4, false);
        chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
        chunk.insert(chunk.end(), body.begin(), body.end());
        put(chunk, crc32(chunk.data() + 4, chunk.size() - 4), 4, false);
        file.insert(file.begin() + 33, chunk.begin(), chunk.end());
    } else if (format == "WEBP") {  // the extended form: VP8X, the image, EXIF
        EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "VP8L");
        const Bytes body = exif(o, true);
        Bytes riff;
        riff.insert(riff.end(), {'V', 'P', '8', 'X'});
        put(riff, 10, 4, true);
        put(riff, 0x08, 4, true);  // EXIF present
        put(riff, kColumns * kBlock - 1, 3, true);
        put(riff, kRows * kBlock - 1, 3, true);
        riff.insert(riff.end(), file.begin() + 12, file.end());
        riff.insert(riff.end(), {'E', 'X', 'I', 'F'});
        put(riff, static_cast<std::uint32_t>(body.size()), 4, true);
        riff.insert(riff.end(), body.begin(), body.end());
        file = {'R', 'I', 'F', 'F'};
        put(file, static_cast<std::uint32_t>(4 + riff.size()), 4, true);
        file.insert(file.end(), {'W', 'E', 'B', 'P'});
        file.insert(file.end(), riff.begin(), riff.end());
    }
    return file;
}

std::unique_ptr<Picture> load(const Bytes& file, Orientation orientation = Orientation::Apply) {
    auto picture = std::make_unique<Picture>();
    const auto loaded = loadPicture(file.data(), file.size(), {Resample::Nearest, Fit::Stretch, orientation}, *picture);
    EXPECT_TRUE(loaded) << (loaded ? "" : describe(loaded.failure()));
    return picture;
}

// Dark or light, pixel for pixel (a JPEG's blocks blur their edges a little).
std::string compare(const Picture& got, const Picture& want) {
    int differ = 0;
    for (std::size_t i = 0; i < got.size(); ++i) differ += (got[i].g < 128) != (want[i].g < 128);
    return differ * 50 < static_cast<int>(got.size()) ? "" : std::to_string(differ) + " pixels differ";
}

class ViewedLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initDecoder("tavorin-tests"); }
};

TEST_F(ViewedLayout, EachOrientationIsTurnedAsViewersShowIt) {
    for (const std::string format : {"JPEG", "TIFF", "WEBP", "PNG"})
        for (int o = 1; o <= 8; ++o) {
            const Bytes file = oriented(format, o);
            const auto want = load(write(blocks(o), "PNG"));
            EXPECT_EQ(compare(*load(file), *want), "") << format << " orientation " << o;
            // The stored layout, when asked for.
            EXPECT_EQ(compare(*load(file, Orientation::Ignore), *load(write(blocks(1), "PNG"))), "")
                << format << " orientation " << o << " ignored";
        }
}

TEST(ExifOrientation, DamagedBlocksGiveNone) {
    const Bytes good = exif(6, false);
    EXPECT_EQ(exifOrientation(good.data(), good.size()), 6);
    for (std::size_t cut = 0; cut < good.size() - 4; ++cut) EXPECT_EQ(exifOrientation(good.data(), cut), 0) << cut;
    Bytes wrong = exif(9, true);
    EXPECT_EQ(exifOrientation(wrong.data(), wrong.size()), 0);
    Bytes far = good;
    far[7] = 0xff;  // the directory beyond the block
    EXPECT_EQ(exifOrientation(far.data(), far.size()), 0);
}

// Read from a JPEG's bytes before decoding (to size a reduced decode): the
// same orientation the decoder finds, and none from a cut or bare file.
TEST(ExifOrientation, JpegSegmentIsFoundBeforeTheFirstScan) {
    for (int o = 1; o <= 8; ++o) {
        const Bytes file = oriented("JPEG", o);
        EXPECT_EQ(jpegExifOrientation(file.data(), file.size()), o);
    }
    const Bytes file = oriented("JPEG", 6);
    const std::size_t segmentEnd = 4 + (std::size_t{file[4]} << 8 | file[5]);
    for (std::size_t cut = 0; cut < segmentEnd; ++cut) EXPECT_EQ(jpegExifOrientation(file.data(), cut), 0) << cut;
    EXPECT_EQ(jpegExifOrientation(file.data(), segmentEnd), 6);
    const Bytes bare = write(blocks(1), "JPEG");
    EXPECT_EQ(jpegExifOrientation(bare.data(), bare.size()), 0);
}

// A 4 x 2 black frame at (4, 2) on a 16 x 8 screen: a quarter of the width
// and of the height, placed as the viewer shows it, the rest white.
TEST_F(ViewedLayout, GifFrameLiesOnItsLogicalScreen) {
    Magick::Image frame(Magick::Geometry(4, 2), Magick::Color("black"));
    frame.page(Magick::Geometry(16, 8, 4, 2));
    const auto picture = load(write(frame, "GIF"));
    auto at = [&](int x, int y) { return (*picture)[y * kPictureWidth + x].g; };
    EXPECT_LT(at(47, 23), 64);                      // inside the frame
    EXPECT_GT(at(10, 5), 192);                      // the screen's corner
    EXPECT_GT(at(100, 50), 192);
    EXPECT_GT(at(47, 5), 192);                      // above the frame
}

}  // namespace
}  // namespace tavorin::cli
