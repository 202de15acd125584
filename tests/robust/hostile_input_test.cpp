// Files that are not pictures, pictures that lie about their size, files
// that crash, exhaust or stall the decoder, and truncated or corrupt PNG,
// JPEG and GIF files, through tavorin-convert.
#include <gtest/gtest.h>

#include <Magick++.h>
#include <sys/stat.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "noise_picture.h"
#include "outcome.h"
#include "bounded_run.h"

namespace tavorin::robust {
namespace {

using Bytes = std::string;

// ---- Little builders for the headers ---------------------------------------

void putLE(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}
void putBE(Bytes& b, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}
std::uint32_t getBE(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

std::uint32_t crc32(const Bytes& data) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char byte : data) {
        c ^= byte;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

Bytes pngChunk(const std::string& type, const Bytes& data) {
    Bytes c;
    putBE(c, static_cast<std::uint32_t>(data.size()), 4);
    c += type + data;
    putBE(c, crc32(type + data), 4);
    return c;
}

// A zlib stream that stores data uncompressed.
Bytes zlibStored(const Bytes& data) {
    Bytes z("\x78\x01", 2);
    for (std::size_t at = 0; at < data.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
        z += static_cast<char>(at + n >= data.size() ? 1 : 0);  // last block?
        putLE(z, static_cast<std::uint32_t>(n), 2);
        putLE(z, static_cast<std::uint32_t>(~n), 2);
        z += data.substr(at, n);
    }
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBE(z, (b << 16) | a, 4);
    return z;
}

// A PNG header of the given size (8-bit grey) with its first rows of image
// data (at least two, some 200 kB), the rest missing.
Bytes pngClaiming(std::uint32_t w, std::uint32_t h) {
    Bytes ihdr;
    putBE(ihdr, w, 4);
    putBE(ihdr, h, 4);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    const std::size_t row = w + 1u;  // filter byte and pixels
    const std::size_t rows = std::min<std::size_t>(h, std::max<std::size_t>(2, 200000 / row));
    const Bytes idat = zlibStored(Bytes(std::min<std::size_t>(row * rows, 400000), '\0'));
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat) + pngChunk("IEND", "");
}

Bytes bmpClaiming(std::int32_t w, std::int32_t h) {
    Bytes b = "BM";
    putLE(b, 0, 4);   // file size: not given
    putLE(b, 0, 4);
    putLE(b, 54, 4);  // pixel data offset
    putLE(b, 40, 4);
    putLE(b, static_cast<std::uint32_t>(w), 4);
    putLE(b, static_cast<std::uint32_t>(h), 4);
    putLE(b, 1, 2);
    putLE(b, 24, 2);
    putLE(b, 0, 4);   // BI_RGB
    putLE(b, 0, 4);
    putLE(b, 2835, 4);
    putLE(b, 2835, 4);
    putLE(b, 0, 4);
    putLE(b, 0, 4);
    return b + Bytes(64, '\0');
}

Bytes gifClaiming(std::uint16_t w, std::uint16_t h) {
    Bytes b = "GIF89a";
    putLE(b, w, 2);
    putLE(b, h, 2);
    b += Bytes("\x80\x00\x00", 3) + Bytes("\x00\x00\x00\xff\xff\xff", 6);  // two-colour table
    b += ',';
    putLE(b, 0, 4);
    putLE(b, w, 2);
    putLE(b, h, 2);
    return b + Bytes("\x00\x02\x02\x44\x01\x00;", 7);
}

// A TIFF directory of one-value entries (tag, type, value), and no next one.
template <std::size_t N>
void putIfd(Bytes& b, const std::array<std::array<std::uint32_t, 3>, N>& tags) {
    putLE(b, tags.size(), 2);
    for (const auto& [tag, type, value] : tags) {
        putLE(b, tag, 2);
        putLE(b, type, 2);
        putLE(b, 1, 4);
        putLE(b, value, 4);
    }
    putLE(b, 0, 4);
}

Bytes tiffClaiming(std::uint32_t w, std::uint32_t h) {
    Bytes b("II*\0", 4);
    putLE(b, 8, 4);
    const std::array<std::array<std::uint32_t, 3>, 9> tags{{
        {256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
        {273, 4, 128}, {277, 3, 1}, {278, 4, 1}, {279, 4, w},
    }};
    putIfd(b, tags);
    return b + Bytes(128 + 16 - b.size(), '\0');
}

// A TIFF whose one strip is JBIG-compressed with a JBIG header of
// 262144 x 262144: libjbig's allocation of that bitmap fails and it calls
// abort().
Bytes jbigTiff() {
    Bytes strip("\0\0\x01\0", 4);  // one layer, one plane
    putBE(strip, 0x40000, 4);
    putBE(strip, 0x40000, 4);
    putBE(strip, 128, 4);           // lines a stripe
    strip += Bytes(4, '\0') + Bytes(32, '\0');
    Bytes b("II*\0", 4);
    putLE(b, 8, 4);
    const std::array<std::array<std::uint32_t, 3>, 9> tags{{
        {256, 4, 8}, {257, 4, 8}, {258, 3, 1}, {259, 3, 34661}, {262, 3, 0},
        {273, 4, 8 + 2 + 9 * 12 + 4}, {277, 3, 1}, {278, 4, 8}, {279, 4, static_cast<std::uint32_t>(strip.size())},
    }};
    putIfd(b, tags);
    return b + strip;
}

// 8000 x 8000 grey pixels, all zero, in 62 kB: seconds to decode.
Bytes slowPng() {
    constexpr std::uint32_t side = 8000;
    Bytes ihdr;
    putBE(ihdr, side, 4);
    putBE(ihdr, side, 4);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    const Bytes raw(std::size_t{side + 1} * side, '\0');
    Bytes z(compressBound(raw.size()), '\0');
    uLongf length = z.size();
    compress2(reinterpret_cast<Bytef*>(z.data()), &length, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
    z.resize(length);
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", ihdr) + pngChunk("IDAT", z) + pngChunk("IEND", "");
}

Bytes pnmClaiming(std::uint32_t w, std::uint32_t h) {
    return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + Bytes(16, '\0');
}

// A small picture with edges, gradients and flat areas, encoded by the
// library in the given format.
Bytes encoded(const char* format, bool interlace = false) {
    std::vector<unsigned char> rgb(200 * 100 * 3);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            unsigned char* p = &rgb[(y * 200 + x) * 3];
            const bool box = x > 40 && x < 90 && y > 20 && y < 70;
            p[0] = static_cast<unsigned char>(box ? 20 : x);
            p[1] = static_cast<unsigned char>(box ? 200 : y * 2);
            p[2] = static_cast<unsigned char>((x * y) % 251);
        }
    Magick::Image image(200, 100, "RGB", Magick::CharPixel, rgb.data());
    image.magick(format);
    if (interlace) image.interlaceType(Magick::LineInterlace);
    Magick::Blob blob;
    image.write(&blob);
    return Bytes(static_cast<const char*>(blob.data()), blob.length());
}

// A JPEG or PGM with two comments: each one past the first made the
// library print a deprecation notice.
Bytes twoComments(const char* format) {
    Bytes b = encoded(format);
    if (std::string(format) == "JPEG") return b.insert(b.find("\xff\xdb"), Bytes("\xff\xfe\x00\x07" "first" "\xff\xfe\x00\x08" "second", 19));
    return b.insert(b.find('\n') + 1, "# first\n# second\n");
}

// An animated WebP of two frames, a solid colour each.
Bytes animatedWebp(std::uint32_t first, std::uint32_t second) {
    constexpr int side = 16;
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(side, side, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const std::uint32_t argb : {first, second}) {
        WebPPicture frame;
        WebPPictureInit(&frame);
        frame.use_argb = 1;
        frame.width = frame.height = side;
        WebPPictureAlloc(&frame);
        for (int i = 0; i < side * side; ++i) frame.argb[i] = argb;
        WebPAnimEncoderAdd(encoder, &frame, timestamp, &config);
        WebPPictureFree(&frame);
        timestamp += 100;
    }
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData webp;
    WebPDataInit(&webp);
    WebPAnimEncoderAssemble(encoder, &webp);
    Bytes bytes(reinterpret_cast<const char*>(webp.bytes), webp.size);
    WebPDataClear(&webp);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

// The offset of a JPEG's frame header, baseline (SOF0) or progressive (SOF2).
std::size_t jpegFrame(const Bytes& j) {
    const auto sof = j.find("\xff\xc0");
    return sof != Bytes::npos ? sof : j.find("\xff\xc2");
}

// JPEG: the size fields of the frame header.
Bytes jpegResized(Bytes jpeg, std::uint16_t w, std::uint16_t h) {
    const auto sof = jpegFrame(jpeg);
    jpeg[sof + 5] = static_cast<char>(h >> 8);
    jpeg[sof + 6] = static_cast<char>(h & 0xff);
    jpeg[sof + 7] = static_cast<char>(w >> 8);
    jpeg[sof + 8] = static_cast<char>(w & 0xff);
    return jpeg;
}

// ---- Running one file -------------------------------------------------------

struct Outcome {
    test::Finished run;
    Handled how{};
    std::string reason;
};

class Hostile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Magick::InitializeMagick(nullptr); }

    Outcome convert(const std::string& image, const Limits& limits = {}, std::vector<std::string> options = {"-q"}) {
        const std::string output = dir_ / "out.txt";
        Outcome o;
        // The sanitizers' allocator makes some decodes take more than the
        // time a picture is given by default.
        if (kSanitized) options.insert(options.end(), {"--decode-limit", "60"});
        options.insert(options.end(), {"-o", output, image});
        o.run = runConverter(options, limits);
        EXPECT_TRUE(handledCleanly(o.run, image, output, &o.how, &o.reason));
        fs::remove(output);
        return o;
    }
    Outcome convertBytes(const std::string& name, const Bytes& bytes, const Limits& limits = {},
                         const std::vector<std::string>& options = {"-q"}) {
        const std::string image = dir_ / name;
        writeBytes(image, bytes);
        return convert(image, limits, options);
    }
    Outcome expectRefused(const std::string& name, const Bytes& bytes, const std::string& reason,
                          const Limits& limits = {}) {
        SCOPED_TRACE(name);
        Outcome o = convertBytes(name, bytes, limits);
        EXPECT_EQ(o.how, Handled::Refused);
        EXPECT_EQ(o.reason, reason);
        return o;
    }

    TempFolder dir_;
};

// ---- Not pictures ----------------------------------------------------------

TEST_F(Hostile, ThingsThatAreNotPicturesAreRefusedByName) {
    expectRefused("empty.png", "", "empty file");
    expectRefused("notes.bmp", "This is a text file, not a picture.\n", "not an image the decoder knows");
    // Scripts that some image libraries would run or follow: here they are
    // bytes of no known format, whatever the name says.
    expectRefused("draw.mvg", "push graphic-context\nimage over 0,0 0,0 '@/etc/passwd'\n",
                  "not an image the decoder knows");
    expectRefused("vector.svg",
                  "<svg xmlns='http://www.w3.org/2000/svg'><image href='/etc/passwd'/></svg>",
                  "not an image the decoder knows");
    expectRefused("msl.bmp", "msl:/etc/passwd", "not an image the decoder knows");

    const std::string folder = dir_ / "a folder.bmp";
    fs::create_directory(folder);
    EXPECT_EQ(convert(folder).reason, "is a folder, not a picture");

    const std::string missing = dir_ / "missing.bmp";
    EXPECT_EQ(convert(missing).reason, "No such file or directory");

    EXPECT_EQ(convert("/dev/zero").reason, "not a regular file");
}

// A named pipe with no writer would block a plain open for ever.
TEST_F(Hostile, ANamedPipeIsRefusedWithoutWaiting) {
    const std::string fifo = dir_ / "pipe.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(convert(fifo).reason, "is a named pipe, not a picture file");
}

// The name does not choose the decoder: a BMP called .png is read as a BMP.
TEST_F(Hostile, TheContentsChooseTheDecoderNotTheName) {
    const Bytes bmp = readBytes(fs::path(BMPSUITE_DIR) / "good" / "rgb24.bmp");
    EXPECT_EQ(convertBytes("really-a-bmp.png", bmp).how, Handled::Converted);
}

// The whole file is held in memory: one past the limit is refused unread, and
// one that does not fit in the memory left is refused, not a crash. (Sparse
// files: no disk is used.)
TEST_F(Hostile, FilesTooLargeToHoldAreRefused) {
    struct Case {
        const char* name;
        std::uintmax_t size;
        std::string reason;
    };
    const Case cases[] = {
        {"past-limit.bmp", (256u << 20) + 1,
         "file of " + std::to_string((256u << 20) + 1) + " bytes exceeds the limit of 256 MiB"},
        {"no-room.bmp", 240u << 20,
         "not enough memory to read a file of " + std::to_string(240u << 20) + " bytes"},
    };
    for (const Case& c : cases) {
        if (kSanitized && c.size < (256u << 20)) continue;  // no memory cap there
        const std::string image = dir_ / c.name;
        writeBytes(image, "BM");
        fs::resize_file(image, c.size);
        EXPECT_EQ(convert(image).reason, c.reason) << c.name;
    }
}

// ---- Sizes -----------------------------------------------------------------

// Each of these claims a size past the limits in a header of a few dozen
// bytes: refused from the header, at once, within 256 MB.
TEST_F(Hostile, HeadersPastTheLimitsAreRefusedBeforeDecoding) {
    const std::string side = "exceeds the limit of 65535 pixels a side";
    const std::string area = "exceeds the limit of 250 megapixels";
    const Bytes jpeg = encoded("JPEG");
    struct Case {
        const char* name;
        Bytes bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"wide.png", pngClaiming(100000, 100000), "picture of 100000 x 100000 " + side},
        {"one-past.png", pngClaiming(65536, 1), "picture of 65536 x 1 " + side},
        {"tall.png", pngClaiming(1, 65536), "picture of 1 x 65536 " + side},
        {"huge.png", pngClaiming(10000000, 10000000), "picture of 10000000 x 10000000 " + side},
        {"area.png", pngClaiming(20000, 20000), "picture of 20000 x 20000 " + area},
        {"area-edge.png", pngClaiming(65535, 3815), "picture of 65535 x 3815 " + area},
        {"wide.bmp", bmpClaiming(100000, 100000), "picture of 100000 x 100000 " + side},
        {"top-down.bmp", bmpClaiming(100000, -100000), "picture of 100000 x 100000 " + side},
        {"area.bmp", bmpClaiming(20000, 20000), "picture of 20000 x 20000 " + area},
        {"area.gif", gifClaiming(65535, 65535), "picture of 65535 x 65535 " + area},
        {"area.jpg", jpegResized(jpeg, 60000, 60000), "picture of 60000 x 60000 " + area},
        {"wide.tif", tiffClaiming(100000, 100000), "picture of 100000 x 100000 " + side},
        {"wide.pgm", pnmClaiming(100000, 100000), "picture of 100000 x 100000 " + side},
        {"area.pgm", pnmClaiming(30000, 30000), "picture of 30000 x 30000 " + area},
    };
    for (const Case& c : cases) expectRefused(c.name, c.bytes, c.reason);
}

// Within the limits but far too big to decode in memory: the library's
// memory limit refuses it before it takes the memory. Run without the
// 256 MB cap (under a generous one) to show that it is the decoder's own
// limit that holds, not the process's.
TEST_F(Hostile, DecodingMemoryIsBoundedByTheDecoder) {
    const std::string reason = "decoding needed more than 1024 MiB";
    Limits roomy;
    roomy.addressSpace = 8ULL << 30;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"bomb.png", pngClaiming(16000, 15000)},
        {"edge.png", pngClaiming(65535, 3814)},
        {"bomb.gif", gifClaiming(16000, 15000)},
    };
    for (const Case& c : cases) {
        const Outcome o = expectRefused(c.name, c.bytes, reason, roomy);
        if (!kSanitized) {
            EXPECT_LT(o.run.maxRssKiB, 128 * 1024) << c.name;
        }
    }
}

// A picture that needs more memory than there is says so, with the figure,
// whatever the decoder's own words: libjpeg's need of a "backing store" for
// a large progressive picture, libwebp's "no data" when its buffer cannot
// be had (under the 256 MB cap of these runs).
TEST_F(Hostile, RunningOutOfMemoryIsNamedSo) {
    Bytes webp = encoded("WEBP");
    ASSERT_EQ(webp.substr(12, 4), "VP8 ");
    webp[26] = static_cast<char>(16383 & 0xff);
    webp[27] = static_cast<char>(16383 >> 8);
    webp[28] = static_cast<char>(15000 & 0xff);
    webp[29] = static_cast<char>(15000 >> 8);
    Limits roomy;
    roomy.addressSpace = 8ULL << 30;
    struct Case {
        const char* name;
        Bytes bytes;
        Limits limits;
        std::string reason;
    };
    const Case cases[] = {
        {"progressive.jpg", jpegResized(encoded("JPEG", true), 20000, 12000), {}, "decoding needed more than "},
        {"progressive.jpg", jpegResized(encoded("JPEG", true), 20000, 12000), roomy,
         "decoding needed more than 1024 MiB"},
        {"large.webp", webp, {}, "decoding needed more than "},
    };
    for (const Case& c : cases) {
        if (kSanitized && c.limits.addressSpace != roomy.addressSpace) continue;  // no memory cap there
        SCOPED_TRACE(c.name);
        const Outcome o = convertBytes(c.name, c.bytes, c.limits);
        EXPECT_EQ(o.how, Handled::Refused);
        EXPECT_EQ(o.reason.rfind(c.reason, 0), 0u) << o.reason;
        EXPECT_EQ(o.reason.substr(o.reason.size() - 4), " MiB") << o.reason;
    }
}

// The largest sides allowed, and a photo-sized picture of noise, convert
// within the 256 MB cap, whatever the number of cores.
TEST_F(Hostile, LargePicturesConvertWithinTheCap) {
    for (const auto& [w, h] : {std::pair{65535u, 1u}, std::pair{1u, 65535u}, std::pair{3000u, 2000u}}) {
        Magick::Image image = noisePicture(w, h, 1);
        image.magick("PNG");
        Magick::Blob blob;
        image.write(&blob);
        const Outcome o = convertBytes("large.png", Bytes(static_cast<const char*>(blob.data()), blob.length()));
        EXPECT_EQ(o.how, Handled::Converted) << w << " x " << h << ": " << o.run.describe();
    }
}

// ---- Truncated and corrupt files --------------------------------------------

struct Damage {
    const char* name;
    std::function<Bytes(const Bytes&)> apply;
};

Bytes cut(const Bytes& b, std::size_t n) { return b.substr(0, n); }

// Cuts that leave the picture incomplete, as a broken download does.
std::vector<Damage> truncations(std::size_t tail) {
    return {
        {"signature only", [](const Bytes& b) { return cut(b, 8); }},
        {"header only", [](const Bytes& b) { return cut(b, 40); }},
        {"a quarter", [](const Bytes& b) { return cut(b, b.size() / 4); }},
        {"half", [](const Bytes& b) { return cut(b, b.size() / 2); }},
        {"three quarters", [](const Bytes& b) { return cut(b, b.size() * 3 / 4); }},
        {"all but the end", [tail](const Bytes& b) { return cut(b, b.size() - tail); }},
    };
}

Bytes overwrite(Bytes b, std::size_t at, const Bytes& with) {
    b.replace(at, with.size(), with);
    return b;
}

// The offset of a PNG chunk's data.
std::size_t pngChunkData(const Bytes& png, const char* type) { return png.find(type) + 4; }

// The offset of a GIF's first image descriptor.
std::size_t gifImage(const Bytes& gif) {
    const auto flags = static_cast<std::uint8_t>(gif[10]);
    std::size_t at = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
    while (gif[at] == '!') {
        at += 2;
        while (gif[at]) at += static_cast<std::uint8_t>(gif[at]) + 1u;
        ++at;
    }
    return at;
}
std::size_t gifCodeSize(const Bytes& gif) {
    const std::size_t d = gifImage(gif);
    const auto flags = static_cast<std::uint8_t>(gif[d + 9]);
    return d + 10 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
}

std::size_t jpegScanMiddle(const Bytes& j) {
    const std::size_t sos = j.find("\xff\xda");
    return (sos + j.size()) / 2;
}

struct Format {
    const char* name;
    Bytes bytes;
    std::vector<Damage> damage;
};

std::vector<Format> damagedFormats() {
    const Bytes png = encoded("PNG"), pngInterlaced = encoded("PNG", true);
    const Bytes jpeg = encoded("JPEG"), jpegProgressive = encoded("JPEG", true), gif = encoded("GIF");

    std::vector<Damage> pngDamage = truncations(12);  // IEND lost
    pngDamage.push_back({"image data changed", [](const Bytes& b) {
        return overwrite(b, pngChunkData(b, "IDAT") + 100, "\x55\xaa\x55\xaa");
    }});
    pngDamage.push_back({"image data checksum", [](const Bytes& b) {
        // zlib's own check of the data, with the chunk's CRC made right again
        Bytes d = b;
        const std::size_t start = pngChunkData(d, "IDAT");
        const std::size_t len = getBE(d, start - 8);
        d[start + len - 1] = static_cast<char>(d[start + len - 1] ^ 0x55);
        Bytes crc;
        putBE(crc, crc32(d.substr(start - 4, len + 4)), 4);
        return overwrite(d, start + len, crc);
    }});
    pngDamage.push_back({"width changed", [](const Bytes& b) { return overwrite(b, 16, Bytes("\0\0\x01\x00", 4)); }});

    std::vector<Damage> jpegDamage = truncations(2);  // EOI lost
    jpegDamage.push_back({"scan data stuffed", [](const Bytes& b) {
        Bytes stuffed;
        for (int i = 0; i < 32; ++i) stuffed += Bytes("\xff\x00", 2);
        return overwrite(b, jpegScanMiddle(b), stuffed);
    }});
    jpegDamage.push_back({"marker in the scan", [](const Bytes& b) {
        return overwrite(b, jpegScanMiddle(b), Bytes(15, '\xff') + "\xd3");
    }});
    jpegDamage.push_back({"Huffman table index", [](const Bytes& b) {
        return overwrite(b, b.find("\xff\xc4") + 4, "\x7f");
    }});
    jpegDamage.push_back({"no components", [](const Bytes& b) {
        return overwrite(b, jpegFrame(b) + 9, Bytes(1, '\0'));
    }});

    std::vector<Damage> gifDamage = truncations(0);
    gifDamage.pop_back();  // a GIF cut near its end may still hold every pixel
    gifDamage.push_back({"code size 0", [](const Bytes& b) { return overwrite(b, gifCodeSize(b), Bytes(1, '\0')); }});
    gifDamage.push_back({"code size 12", [](const Bytes& b) { return overwrite(b, gifCodeSize(b), "\x0c"); }});
    gifDamage.push_back({"empty first block", [](const Bytes& b) { return overwrite(b, gifCodeSize(b) + 1, Bytes(1, '\0')); }});
    gifDamage.push_back({"block past the end", [](const Bytes& b) {
        const std::size_t at = gifCodeSize(b) + 1;
        return overwrite(cut(b, at + 100), at, "\xff");
    }});
    gifDamage.push_back({"codes past the colour table", [](const Bytes& b) {
        return overwrite(b, gifCodeSize(b) + 2, Bytes(58, '\xff'));
    }});
    gifDamage.push_back({"no image", [](const Bytes& b) { return cut(b, gifImage(b)) + ";"; }});

    return {
        {"png", png, pngDamage},
        {"png", pngInterlaced, pngDamage},
        {"jpg", jpeg, jpegDamage},
        {"jpg", jpegProgressive, jpegDamage},
        {"gif", gif, gifDamage},
    };
}

TEST_F(Hostile, TruncatedAndCorruptFilesAreRefused) {
    for (const Format& f : damagedFormats()) {
        ASSERT_EQ(convertBytes(std::string("intact.") + f.name, f.bytes).how, Handled::Converted) << f.name;
        for (const Damage& d : f.damage) {
            SCOPED_TRACE(std::string(f.name) + ": " + d.name);
            const Outcome o = convertBytes(std::string("damaged.") + f.name, d.apply(f.bytes));
            EXPECT_EQ(o.how, Handled::Refused) << o.run.describe();
            EXPECT_FALSE(o.reason.empty());
        }
    }
}

// A fault the decoder recovers from converts, with its warning as the one
// line on standard error: a stray table marker inside the scan, and stray
// bytes between segments such as many cameras leave.
TEST_F(Hostile, ARecoveredFaultConvertsWithOneWarningLine) {
    const Bytes jpeg = encoded("JPEG");
    struct Case {
        const char* name;
        Bytes bytes;
        const char* warning;
    };
    const Case cases[] = {
        {"table in the scan", overwrite(jpeg, jpegScanMiddle(jpeg), "\xff\xc4"),
         "Bogus Huffman table definition"},
        {"stray bytes between segments", Bytes(jpeg).insert(jpeg.find("\xff\xdb"), "\x12\x34\x56"),
         "Corrupt JPEG data: 3 extraneous bytes before marker 0xdb"},
    };
    for (const Case& c : cases) {
        const Outcome o = convertBytes("recovered.jpg", c.bytes, {}, {});
        EXPECT_EQ(o.how, Handled::Converted) << c.name << ": " << o.run.describe();
        EXPECT_EQ(o.reason, c.warning) << c.name;
        // -q: not even that line.
        EXPECT_EQ(convertBytes("recovered.jpg", c.bytes).run.err, "") << c.name;
    }
    // What the decoder passes over beside the pixels, such as a colour
    // profile it cannot use, changes nothing and is not mentioned.
    Bytes png = encoded("PNG");
    png.insert(33, pngChunk("iCCP", Bytes("icc\0\0", 5) + zlibStored(Bytes(200, '\0'))));
    const Outcome profiled = convertBytes("profiled.png", png, {}, {});
    EXPECT_EQ(profiled.how, Handled::Converted) << profiled.run.describe();
    EXPECT_EQ(profiled.reason, "");
}

// ---- The decoder in its sandbox -----------------------------------------------

// What makes the decoding child crash, outgrow its memory or stall is a
// refusal of that picture alone. Each run also holds a picture that converts.
TEST_F(Hostile, ACrashingOrStallingDecoderRefusesThatPictureOnly) {
    Limits roomy;
    roomy.addressSpace = 8ULL << 30;
    roomy.seconds = 30;
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> options;
        Limits limits;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"jbig.tif", jbigTiff(), {}, {}, "the decoder crashed on this file (signal 6)"},
        {"slow.png", slowPng(), {"--decode-limit", "0.25"}, roomy, "decoding took longer than its 0.25 s limit"},
        // Under the 256 MB cap of these runs, the child's memory is what is
        // left of it: the decoder's address space, not its pixel cache, is full.
        {"slow.png", slowPng(), {}, {}, "decoding needed more than "},
        {"bomb.png", pngClaiming(16000, 15000), {}, roomy, "decoding needed more than 1024 MiB"},
    };
    const std::string good = dir_ / "good.bmp";
    fs::copy_file(fs::path(BMPSUITE_DIR) / "good" / "rgb24.bmp", good);
    for (const Case& c : cases) {
        if (kSanitized && c.limits.addressSpace != roomy.addressSpace) continue;  // no memory cap there
        SCOPED_TRACE(c.name + (" " + c.reason));
        const std::string image = dir_ / c.name;
        writeBytes(image, c.bytes);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-q", image, good});
        const test::Finished run = runConverter(args, c.limits);
        const std::vector<std::string> lines = run.errLines();
        ASSERT_TRUE(run.exited) << run.describe();
        EXPECT_EQ(run.status, 1);
        ASSERT_EQ(lines.size(), 1u) << run.describe();
        EXPECT_EQ(lines[0].rfind("tavorin-convert: " + image + ": " + c.reason, 0), 0u) << lines[0];
        EXPECT_TRUE(fs::exists(dir_ / "good.txt"));
        EXPECT_FALSE(fs::exists(dir_ / (fs::path(c.name).stem().string() + ".txt")));
        fs::remove(dir_ / "good.txt");
    }
}

// Messages and summary lines come in the order of the command line, however
// many pictures are converted at a time and whichever finishes first.
TEST_F(Hostile, ManyAtATimeReportInCommandLineOrder) {
    const Bytes slow = slowPng(), jbig = jbigTiff(), bmp = readBytes(fs::path(BMPSUITE_DIR) / "good" / "rgb24.bmp");
    std::vector<std::string> args{"-j", "4", "--decode-limit", "1"}, expected;
    for (int i = 0; i < 12; ++i) {
        const std::string image = dir_ / ("p" + std::to_string(i) + (i % 4 == 0 ? ".png" : i % 4 == 2 ? ".tif" : ".bmp"));
        writeBytes(image, i % 4 == 0 ? slow : i % 4 == 2 ? jbig : bmp);
        args.push_back(image);
        expected.push_back(i % 4 == 0   ? "tavorin-convert: " + image + ": decoding took longer than its 1 s limit"
                           : i % 4 == 2 ? "tavorin-convert: " + image + ": the decoder crashed on this file (signal 6)"
                                        : image + " -> " + std::string(dir_ / ("p" + std::to_string(i) + ".txt")));
    }
    expected.push_back("12 pictures: 6 converted, 6 refused: ");
    Limits roomy;
    roomy.addressSpace = 0;
    roomy.seconds = 60;
    const test::Finished run = runConverter(args, roomy);
    ASSERT_TRUE(run.exited) << run.describe();
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = run.errLines();
    ASSERT_EQ(lines.size(), expected.size()) << run.describe();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (kSanitized && i % 4 == 2) continue;  // no memory cap there: libjbig may not abort
        EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
    }
}

// ---- The decoder's own words ---------------------------------------------------

// Comments past the first, a hundred thousand of them included, and the library's
// notices about them reach no one; the picture converts without a word.
TEST_F(Hostile, LibraryChatterNeverReachesTheTerminal) {
    Bytes manyMarkers = encoded("JPEG");
    Bytes comments;
    for (int i = 0; i < 100000; ++i) comments += Bytes("\xff\xfe\x00\x03x", 5);
    manyMarkers.insert(manyMarkers.find("\xff\xdb"), comments);
    for (const auto& [name, bytes] : {std::pair{"comments.jpg", twoComments("JPEG")},
                                      std::pair{"comments.pgm", twoComments("PGM")},
                                      std::pair{"markers.jpg", manyMarkers}}) {
        for (const std::vector<std::string>& options : {std::vector<std::string>{"-q"}, std::vector<std::string>{}}) {
            const Outcome o = convertBytes(name, bytes, {}, options);
            EXPECT_EQ(o.how, Handled::Converted) << name << ": " << o.run.describe();
            EXPECT_EQ(o.reason, "") << name;
        }
    }
}

// Text and comments that nothing uses are not inflated or kept: 150 zTXt
// chunks that inflate to 8 MB each pass within the default time limit, and
// a 100 MB GIF comment within the 256 MB cap. Both give the picture itself.
TEST_F(Hostile, UnusedTextAndCommentsCostNothing) {
    const Bytes png = encoded("PNG"), gif = encoded("GIF");
    const Bytes eightMiB(8u << 20, '\0');
    Bytes packed(compressBound(eightMiB.size()), '\0');
    uLongf length = packed.size();
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(eightMiB.data()),
              eightMiB.size(), 9);
    packed.resize(length);
    Bytes texts;
    for (int i = 0; i < 150; ++i) texts += pngChunk("zTXt", Bytes("Comment\0\0", 9) + packed);
    Bytes comment("!\xfe", 2);
    for (std::size_t i = 0; i < (100u << 20) / 255; ++i) comment += '\xff' + Bytes(255, 'c');
    comment += '\0';
    const std::size_t ihdrEnd = 8 + 25;
    struct Case {
        const char* name;
        Bytes plain, withText;
    };
    const Case cases[] = {
        {"texts.png", png, Bytes(png).insert(ihdrEnd, texts)},
        {"comment.gif", gif, Bytes(gif).insert(gifImage(gif), comment)},
    };
    const std::string output = dir_ / "out.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string programs[2];
        for (const Bytes* bytes : {&c.plain, &c.withText}) {
            const Outcome o = convertBytes(c.name, *bytes);
            EXPECT_EQ(o.how, Handled::Converted) << o.run.describe();
            runConverter({"-q", "-o", output, dir_ / c.name}, Limits());
            programs[bytes == &c.withText] = readBytes(output);
            fs::remove(output);
        }
        EXPECT_EQ(programs[0], programs[1]);
        EXPECT_NE(programs[0], "");
    }
}

// A PNM's width and height are plain numbers; a sign or a number past any
// side is no size, where the library read "-5" as 5.
TEST_F(Hostile, PnmSizesThatAreNoNumbersAreRefused) {
    const std::string reason = "damaged or incomplete file: its header gives no valid width and height";
    expectRefused("negative.pgm", "P5\n-5 3\n255\n" + Bytes(15, '\0'), reason);
    expectRefused("negative-height.pgm", "P5\n5 -3\n255\n" + Bytes(15, '\0'), reason);
    expectRefused("absurd.pgm", "P5\n99999999999999999999 3\n255\n" + Bytes(15, '\0'), reason);
    expectRefused("letters.ppm", "P6\n5x 3\n255\n" + Bytes(45, '\0'), reason);
}

// The README promises WebP: an animated one gives its first frame.
TEST_F(Hostile, AnAnimatedWebpGivesItsFirstFrame) {
    const std::string output = dir_ / "out.txt";
    std::string programs[2];
    for (int black = 0; black < 2; ++black) {
        const std::uint32_t first = black ? 0xff000000u : 0xffffffffu;
        const Outcome o = convertBytes("animated.webp", animatedWebp(first, first ^ 0x00ffffffu));
        ASSERT_EQ(o.how, Handled::Converted) << o.run.describe();
        runConverter({"-q", "-o", output, dir_ / "animated.webp"}, Limits());
        programs[black] = readBytes(output);
        fs::remove(output);
    }
    EXPECT_EQ(programs[0], "");        // white: nothing drawn
    EXPECT_NE(programs[1].size(), 0u);  // black: the whole screen
}

// Names are shown with their control characters escaped, so that every
// message is one line; a file under /proc, whose size the system gives as
// 0, is read; an empty name is no name.
TEST_F(Hostile, MessagesStayOneLineWhateverTheName) {
    const std::string bmp = readBytes(fs::path(BMPSUITE_DIR) / "good" / "rgb24.bmp");
    writeBytes(dir_ / "two\nlines.bmp", bmp);
    const test::Finished converted = runConverter({std::string(dir_ / "two\nlines.bmp")}, Limits());
    ASSERT_EQ(converted.errLines().size(), 1u) << converted.describe();
    EXPECT_EQ(converted.errLines()[0].rfind(std::string(dir_ / "two\\nlines.bmp -> "), 0), 0u) << converted.err;

    const test::Finished missing = runConverter({"-q", "tab\there\x1b[2J.bmp", "", "/proc/self/status"}, Limits());
    EXPECT_EQ(missing.err,
              "tavorin-convert: tab\\there\\x1b[2J.bmp: No such file or directory\n"
              "tavorin-convert: '': no file name given\n"
              "tavorin-convert: /proc/self/status: not an image the decoder knows\n");

    // What a terminal acts on beyond the C0 controls: C1 controls as bytes
    // and as UTF-8, text direction overrides and marks, a line separator,
    // bytes that are no UTF-8. Other characters stay as they are.
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {"csi\x9b" "2J.bmp", "csi\\x9b2J.bmp"},
        {"csi\xc2\x9b" "2J.bmp", "csi\\u009b2J.bmp"},
        {"gpj.\xe2\x80\xae" "exe.bmp", "gpj.\\u202eexe.bmp"},
        {"isolate\xe2\x81\xa6.bmp", "isolate\\u2066.bmp"},
        {"mark\xe2\x80\x8f.bmp", "mark\\u200f.bmp"},
        {"two\xe2\x80\xa8lines.bmp", "two\\u2028lines.bmp"},
        {"latin-1 caf\xe9.bmp", "latin-1 caf\\xe9.bmp"},
        {"overlong \xc0\xaf.bmp", "overlong \\xc0\\xaf.bmp"},
        {"caf\xc3\xa9 \xe6\x97\xa5.bmp", "caf\xc3\xa9 \xe6\x97\xa5.bmp"},
    };
    for (const Case& c : cases) {
        const test::Finished run = runConverter({"-q", c.name}, Limits());
        EXPECT_EQ(run.err, "tavorin-convert: " + c.shown + ": No such file or directory\n") << c.shown;
    }
}

}  // namespace
}  // namespace tavorin::robust
