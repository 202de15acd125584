#include "hostile_bitmaps.h"

#include <cstdint>

namespace e2e {

namespace {

void put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// The fields of the two headers; `offset` 0 puts the pixels right after the
// headers, masks and palette.
struct Header {
    std::int32_t width = 127, height = -63;  // top-down unless positive
    std::uint16_t planes = 1, bits = 24;
    std::uint32_t compression = 0;  // BI_RGB; 1 RLE8, 3 BI_BITFIELDS
    std::uint32_t colours = 0;      // biClrUsed
    std::uint32_t size = 40;        // biSize
    std::uint32_t offset = 0;       // bfOffBits
};

std::string bmp(const Header& h, const std::string& afterHeaders, std::size_t masksAndPalette) {
    std::string info;
    put32(info, h.size);
    put32(info, static_cast<std::uint32_t>(h.width));
    put32(info, static_cast<std::uint32_t>(h.height));
    put16(info, h.planes);
    put16(info, h.bits);
    put32(info, h.compression);
    put32(info, 0);
    put32(info, 3780);
    put32(info, 3780);
    put32(info, h.colours);
    put32(info, 0);
    const std::uint32_t offset = h.offset ? h.offset : static_cast<std::uint32_t>(14 + 40 + masksAndPalette);
    std::string file = "BM";
    put32(file, static_cast<std::uint32_t>(14 + info.size() + afterHeaders.size()));
    put32(file, 0);
    put32(file, offset);
    return file + info + afterHeaders;
}

// Four flat quadrants, with colours that 5-6-5 bits hold exactly.
Image quadrantsPicture(int width, int height) {
    Image image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = 2 * x >= width, low = 2 * y >= height;
            image.pixels.push_back({static_cast<std::uint8_t>(right == low ? 216 : 56),
                                    static_cast<std::uint8_t>(low ? 180 : 40),
                                    static_cast<std::uint8_t>(right ? 200 : 32)});
        }
    return image;
}

// Rows top first, each padded to 4 bytes.
std::string rows24(const Image& image) {
    std::string out;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const tavorin::Rgb c = image.at(x, y);
            out += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
        }
        while (out.size() % 4) out += '\0';
    }
    return out;
}

// The same in 16 bits, 5-6-5, with its three masks in front.
std::string masksAndRows565(const Image& image) {
    std::string out;
    put32(out, 0xF800);
    put32(out, 0x07E0);
    put32(out, 0x001F);
    for (int y = 0; y < image.height; ++y) {
        std::size_t row = 0;
        for (int x = 0; x < image.width; ++x, row += 2) {
            const tavorin::Rgb c = image.at(x, y);
            put16(out, (std::uint32_t{c.r} >> 3 << 11) | (std::uint32_t{c.g} >> 2 << 5) | (std::uint32_t{c.b} >> 3));
        }
        for (; row % 4; ++row) out += '\0';
    }
    return out;
}

std::string greyPalette(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        const char v = static_cast<char>(i * 255 / (n > 1 ? n - 1 : 1));
        out += {v, v, v, '\0'};
    }
    return out;
}

}  // namespace

std::vector<HostileBitmap> hostileBitmaps() {
    std::vector<HostileBitmap> out;
    const Image quadrants = quadrantsPicture(127, 63);
    const std::string picture = rows24(quadrants);

    Header topDown;
    out.push_back({"topdown-valid.bmp", bmp(topDown, picture, 0), true, quadrants});
    Header tiny;
    tiny.width = 1;
    tiny.height = -1;
    const Image dot = quadrantsPicture(1, 1);
    out.push_back({"topdown-1x1.bmp", bmp(tiny, rows24(dot), 0), true, dot});
    Header fields;
    fields.bits = 16;
    fields.compression = 3;
    out.push_back({"topdown-bitfields-565.bmp", bmp(fields, masksAndRows565(quadrants), 12), true, quadrants});

    out.push_back({"topdown-half-the-rows.bmp", bmp(topDown, picture.substr(0, picture.size() / 2), 0), false, {}});
    out.push_back({"topdown-headers-only.bmp", bmp(topDown, "", 0), false, {}});
    Header pastEnd;
    pastEnd.offset = 1u << 20;
    out.push_back({"topdown-pixels-past-the-end.bmp", bmp(pastEnd, picture, 0), false, {}});
    Header huge;
    huge.width = 0x7FFFFFFF;
    huge.height = -0x7FFFFFFF;
    huge.bits = 32;
    out.push_back({"topdown-claims-2g-by-2g.bmp", bmp(huge, picture, 0), false, {}});
    Header wide;
    wide.width = 1 << 24;
    wide.height = -1;
    out.push_back({"topdown-claims-16m-wide.bmp", bmp(wide, picture, 0), false, {}});
    Header zero;
    zero.width = 0;
    out.push_back({"topdown-zero-width.bmp", bmp(zero, picture, 0), false, {}});
    Header palette;
    palette.bits = 8;
    palette.colours = 100000;
    out.push_back({"topdown-palette-of-100000.bmp", bmp(palette, greyPalette(256) + std::string(127 * 63, '\x10'), 1024), false, {}});
    Header cut;
    cut.bits = 8;
    cut.colours = 256;
    out.push_back({"topdown-palette-cut.bmp", bmp(cut, greyPalette(40), 1024), false, {}});
    Header bigInfo;
    bigInfo.size = 0xFFFFFF00;
    out.push_back({"topdown-info-header-4g.bmp", bmp(bigInfo, picture, 0), false, {}});
    Header bits64;
    bits64.bits = 64;
    out.push_back({"topdown-64-bits.bmp", bmp(bits64, picture + picture, 0), false, {}});
    Header rle;
    rle.bits = 8;
    rle.compression = 1;
    rle.colours = 2;
    out.push_back({"topdown-rle8.bmp", bmp(rle, greyPalette(2) + std::string("\x7F\x01\x00\x01", 4), 8), false, {}});

    // Bottom-up files go to the platform's loader.
    Header bottomUp;
    bottomUp.height = 63;
    out.push_back({"headers-only.bmp", bmp(bottomUp, "", 0), false, {}});
    Header giant;
    giant.width = 65535;
    giant.height = 65535;
    out.push_back({"claims-65535-by-65535.bmp", bmp(giant, picture, 0), false, {}});
    Header photo;
    photo.width = 20000;
    photo.height = 15000;
    out.push_back({"claims-300-megapixels.bmp", bmp(photo, picture, 0), false, {}});
    Header negative;
    negative.width = -127;
    negative.height = 63;
    out.push_back({"negative-width.bmp", bmp(negative, picture, 0), false, {}});
    Header noPlanes;
    noPlanes.height = 63;
    noPlanes.planes = 0;
    noPlanes.bits = 0;
    out.push_back({"zero-bits.bmp", bmp(noPlanes, picture, 0), false, {}});
    out.push_back({"not-a-bitmap.bmp", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14), false, {}});
    out.push_back({"empty.bmp", "", false, {}});
    out.push_back({"just-bm.bmp", "BM", false, {}});
    return out;
}

}  // namespace e2e
