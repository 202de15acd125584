// Writes the program's resource files into the folder given as argument:
// the six one-colour bitmaps that all drawing is made from, and the icon.
// Runs on the build machine; the resource compiler then packs the files.
//
//   make_resources OUTPUT_FOLDER

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tavorin/tavorin.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// BITMAPINFOHEADER, 40 bytes.
void putInfoHeader(Bytes& out, std::int32_t width, std::int32_t height, std::uint16_t bits,
                   std::uint32_t imageSize, std::uint32_t pixelsPerMetre, std::uint32_t coloursUsed) {
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);       // planes
    put16(out, bits);
    put32(out, 0);       // BI_RGB: uncompressed
    put32(out, imageSize);
    put32(out, pixelsPerMetre);
    put32(out, pixelsPerMetre);
    put32(out, coloursUsed);
    put32(out, 0);       // all colours important
}

// Rows of a device-independent bitmap are padded to a multiple of 4 bytes.
std::uint32_t rowBytes(int width, int bits) {
    return static_cast<std::uint32_t>((width * bits + 31) / 32 * 4);
}

// A 24-bit uncompressed BMP file of one colour: file header, 40-byte info
// header, no colour table, rows bottom-up. The resource compiler keeps all
// but the 14-byte file header.
Bytes solidBitmap(int width, int height, tavorin::Rgb colour) {
    const std::uint32_t stride = rowBytes(width, 24);
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(height);
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    put32(out, 14 + 40 + imageSize);
    put32(out, 0);
    put32(out, 14 + 40);  // offset of the pixels
    putInfoHeader(out, width, height, 24, imageSize, 3780, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.push_back(colour.b);
            out.push_back(colour.g);
            out.push_back(colour.r);
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(width) * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    return out;
}

// The icon: a calculator screen bezel showing a blue "T" for Tavorin, a
// sun and a green hill. One character a pixel, top row first.
constexpr int kIconSize = 32;
constexpr std::array<const char*, kIconSize> kIconArt{{
    "KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK",
    "KDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDK",
    "KDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDK",
    "KDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDK",
    "KDDDKKKKKKKKKKKKKKKKKKKKKKKKDDDK",
    "KDDDKSSSSSSSSSSSSSSSSSSSSSSKDDDK",
    "KDDDKSSSSSSSSSSSSSSSSSSSSSSKDDDK",
    "KDDDKSSSSSSSSSSSSSSSSSSSSSSKDDDK",
    "KDDDKSSNNNNNNNNNNNSSrrrrSSSKDDDK",
    "KDDDKSSNNNNNNNNNNNSrrrrrrSSKDDDK",
    "KDDDKSSSSSSNNNSSSSSrrYYrrSSKDDDK",
    "KDDDKSSSSSSNNNSSSSSrrYYrrSSKDDDK",
    "KDDDKSSSSSSNNNSSSSSrrrrrrSSKDDDK",
    "KDDDKSSSSSSNNNSSSSSSrrrrSSSKDDDK",
    "KDDDKSSSSSSNNNSSSSSSSSSSSSSKDDDK",
    "KDDDKSSSSSSNNNSSSSSSSSSSSSSKDDDK",
    "KDDDKSSSSSSNNNSSSSSSSSSSSSSKDDDK",
    "KDDDKSSSSSSNNNSSSSSSSSSSSSSKDDDK",
    "KDDDKSSSSSSNNNGGGGSSSSSSSSSKDDDK",
    "KDDDKSSSGGGNNNGGGGGGGSSSSSSKDDDK",
    "KDDDKSGGGGGNNNGGGGGGGGGSSSSKDDDK",
    "KDDDKGGGGGGNNNGGGGGGGGGGGSSKDDDK",
    "KDDDKGGGGGGGGGGGGGGGGGGGGGGKDDDK",
    "KDDDKGGGGGGGGGGGGGGGGGGGGGGKDDDK",
    "KDDDKGGGGGGGGGGGGGGGGGGGGGGKDDDK",
    "KDDDKGGGGGGGGGGGGGGGGGGGGGGKDDDK",
    "KDDDKGGGGGGGGGGGGGGGGGGGGGGKDDDK",
    "KDDDKKKKKKKKKKKKKKKKKKKKKKKKDDDK",
    "KDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDK",
    "KDDDWWDDDWWDDDWWDDDWWDDDWWDDDDDK",
    "KDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDK",
    "KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK",
}};

// The standard 16-colour palette, in palette order.
constexpr std::array<tavorin::Rgb, 16> kStandardPalette{{
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0},
    {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

// Palette index of each art character.
int paletteIndex(char c) {
    switch (c) {
    case 'K': return 0;   // black
    case 'G': return 2;   // green
    case 'N': return 4;   // navy
    case 'S': return 7;   // silver
    case 'D': return 8;   // grey
    case 'r': return 9;   // red
    case 'Y': return 11;  // yellow
    case 'W': return 15;  // white
    default: return -1;
    }
}

// An .ico file holding one 32 x 32, 16-colour image with an empty AND mask
// (fully opaque). The image is 744 bytes: 40-byte header (its height counts
// colour and mask rows), 64-byte palette, 512 bytes of colour, 128 of mask.
bool iconFile(Bytes& out) {
    const std::uint32_t colourBytes = rowBytes(kIconSize, 4) * kIconSize;
    const std::uint32_t maskBytes = rowBytes(kIconSize, 1) * kIconSize;
    Bytes image;
    putInfoHeader(image, kIconSize, 2 * kIconSize, 4, colourBytes + maskBytes, 0, 0);
    for (const auto& c : kStandardPalette) {
        image.push_back(c.b);
        image.push_back(c.g);
        image.push_back(c.r);
        image.push_back(0);
    }
    for (int y = kIconSize - 1; y >= 0; --y) {  // bottom-up
        const std::string row = kIconArt[static_cast<std::size_t>(y)];
        if (row.size() != kIconSize) return false;
        for (int x = 0; x < kIconSize; x += 2) {
            const int hi = paletteIndex(row[static_cast<std::size_t>(x)]);
            const int lo = paletteIndex(row[static_cast<std::size_t>(x) + 1]);
            if (hi < 0 || lo < 0) return false;
            image.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        }
    }
    image.insert(image.end(), maskBytes, 0);
    if (image.size() != 744) return false;

    put16(out, 0);  // reserved
    put16(out, 1);  // type: icon
    put16(out, 1);  // one image
    out.push_back(kIconSize);
    out.push_back(kIconSize);
    out.push_back(16);  // colours
    out.push_back(0);
    put16(out, 1);      // planes
    put16(out, 4);      // bits per pixel
    put32(out, static_cast<std::uint32_t>(image.size()));
    put32(out, 6 + 16);  // offset of the image
    out.insert(out.end(), image.begin(), image.end());
    return true;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "make_resources: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_resources OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    using tavorin::kCellColours;
    constexpr tavorin::Rgb kBlack{0, 0, 0};

    bool ok = writeFile(folder + "cache.bmp",
                        solidBitmap(tavorin::kPictureWidth, tavorin::kPictureHeight, kBlack));
    ok = writeFile(folder + "cache2.bmp", solidBitmap(2, 2, kBlack)) && ok;
    ok = writeFile(folder + "pixel_blanc.bmp", solidBitmap(2, 2, kCellColours[tavorin::kBlank])) && ok;
    ok = writeFile(folder + "pixel_bleu.bmp", solidBitmap(2, 2, kCellColours[tavorin::kBlue])) && ok;
    ok = writeFile(folder + "pixel_vert.bmp", solidBitmap(2, 2, kCellColours[tavorin::kGreen])) && ok;
    ok = writeFile(folder + "pixel_orange.bmp", solidBitmap(2, 2, kCellColours[tavorin::kOrange])) && ok;

    Bytes icon;
    if (!iconFile(icon)) {
        std::fprintf(stderr, "make_resources: the icon art is not 32 x 32 in known colours\n");
        return 1;
    }
    ok = writeFile(folder + "tavorin.ico", icon) && ok;
    return ok ? 0 : 1;
}
