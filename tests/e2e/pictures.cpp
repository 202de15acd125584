#include "pictures.h"

#include <Magick++.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

namespace e2e {

using tavorin::kPictureHeight;
using tavorin::kPictureWidth;
using tavorin::Rgb;

namespace {

void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

std::uint32_t key(Rgb c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

// Pixel rows in file order, each padded to 4 bytes, or RLE8 runs.
std::string pixelData(const Image& image, BmpLayout layout, const std::map<std::uint32_t, int>& index) {
    std::string data;
    for (int i = 0; i < image.height; ++i) {
        const int y = layout == BmpLayout::TopDown24 ? i : image.height - 1 - i;
        std::string row;
        for (int x = 0; x < image.width; ++x) {
            const Rgb c = image.at(x, y);
            switch (layout) {
            case BmpLayout::Rgb24:
            case BmpLayout::TopDown24:
                row += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
                break;
            case BmpLayout::Rgb32:
                row += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\0'};
                break;
            case BmpLayout::Palette8:
            case BmpLayout::Rle8:
                row += static_cast<char>(index.at(key(c)));
                break;
            }
        }
        if (layout == BmpLayout::Rle8) {
            // Encoded runs of one index, then end of line (end of bitmap last).
            for (std::size_t x = 0; x < row.size();) {
                std::size_t n = 1;
                while (x + n < row.size() && n < 255 && row[x + n] == row[x]) ++n;
                data += static_cast<char>(n);
                data += row[x];
                x += n;
            }
            data += '\0';
            data += i + 1 == image.height ? '\1' : '\0';
            continue;
        }
        while (row.size() % 4) row += '\0';
        data += row;
    }
    return data;
}

}  // namespace

std::string bmpFile(const Image& image, BmpLayout layout) {
    const bool paletted = layout == BmpLayout::Palette8 || layout == BmpLayout::Rle8;
    std::map<std::uint32_t, int> index;
    std::vector<Rgb> palette;
    if (paletted)
        for (const Rgb c : image.pixels)
            if (index.emplace(key(c), static_cast<int>(palette.size())).second) palette.push_back(c);
    if (palette.size() > 256) throw std::invalid_argument("more than 256 colours for a palette");

    const std::string data = pixelData(image, layout, index);
    const std::uint32_t offset = 14 + 40 + 4 * static_cast<std::uint32_t>(palette.size());
    const unsigned bits = layout == BmpLayout::Rgb32 ? 32 : paletted ? 8 : 24;

    std::string file = "BM";
    put32(file, offset + static_cast<std::uint32_t>(data.size()));
    put32(file, 0);
    put32(file, offset);
    put32(file, 40);
    put32(file, static_cast<std::uint32_t>(image.width));
    put32(file, static_cast<std::uint32_t>(layout == BmpLayout::TopDown24 ? -image.height : image.height));
    put16(file, 1);
    put16(file, bits);
    put32(file, layout == BmpLayout::Rle8 ? 1 : 0);  // BI_RLE8 or BI_RGB
    put32(file, static_cast<std::uint32_t>(data.size()));
    put32(file, 3780);
    put32(file, 3780);
    put32(file, static_cast<std::uint32_t>(palette.size()));
    put32(file, 0);
    for (const Rgb c : palette) file += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\0'};
    return file + data;
}

void writeBmp(const Image& image, BmpLayout layout, const fs::path& path) {
    std::ofstream(path, std::ios::binary) << bmpFile(image, layout);
}

Image toImage(const tavorin::Picture& picture) {
    return Image{kPictureWidth, kPictureHeight, std::vector<Rgb>(picture.begin(), picture.end())};
}

tavorin::Picture toPicture(const Image& image) {
    if (image.width != kPictureWidth || image.height != kPictureHeight)
        throw std::invalid_argument("a picture is 127 x 63");
    tavorin::Picture p;
    std::copy(image.pixels.begin(), image.pixels.end(), p.begin());
    return p;
}

tavorin::Picture edgeColoursPicture() {
    static const Rgb colours[] = {
        {0, 0, 0},       {255, 255, 255}, {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {192, 192, 192},
        {0, 64, 128},    {0, 128, 0},     {255, 128, 64},  {191, 191, 191}, {128, 128, 128}, {255, 255, 0},
        {0, 255, 255},   {255, 0, 255},   {135, 135, 135}, {136, 136, 136}, {135, 135, 136}, {135, 0, 0},
        {136, 0, 0},     {0, 135, 0},     {0, 136, 0},     {0, 0, 135},     {0, 0, 136},     {100, 50, 0},
        {100, 100, 50},  {100, 200, 50},  {255, 255, 254}, {0, 136, 136},   {136, 0, 136},   {200, 50, 100},
        {0, 128, 128},   {128, 0, 128},   {254, 254, 254}, {136, 136, 135}, {135, 136, 135}, {136, 135, 135},
        {135, 135, 135}, {1, 1, 1},       {135, 134, 133}, {134, 135, 136},
    };
    constexpr int n = sizeof colours / sizeof colours[0];
    tavorin::Picture p;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            // Two rows of runs of five, then a row of single cells.
            const int i = y % 3 == 2 ? (x + y) % n : (x / 5 + y) % n;
            p[static_cast<std::size_t>(y) * kPictureWidth + x] = colours[i];
        }
    return p;
}

tavorin::Picture shapesPicture() {
    tavorin::Picture p;
    auto set = [&](int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < kPictureWidth && y < kPictureHeight)
            p[static_cast<std::size_t>(y) * kPictureWidth + x] = c;
    };
    p.fill({255, 255, 255});
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            if ((x - 28) * (x - 28) + (y - 30) * (y - 30) <= 20 * 20) set(x, y, {20, 60, 170});     // disc
            if (x >= 56 && x <= 92 && y >= 6 && y <= 26) set(x, y, {40, 150, 50});                // block
            if (y >= 30 && y <= 52 && x >= 60 + (52 - y) && x <= 100 - (52 - y)) set(x, y, {240, 140, 30});  // roof
            if (y >= 56 && y <= 60) set(x, y, Rgb{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(x * 2),
                                                  static_cast<std::uint8_t>(x * 2)});            // grey steps
        }
    for (int x = 0; x < kPictureWidth; ++x) set(x, 0, {0, 0, 0}), set(x, 53, {0, 0, 0});
    for (int y = 0; y < kPictureHeight; ++y) set(0, y, {0, 0, 0}), set(110, y, {150, 20, 20});
    for (int i = 0; i < 15; ++i) set(112 + i, 5 + 3 * i, {0, 0, 0}), set(126 - i, 5 + 3 * i, {255, 128, 64});
    return p;
}

Image quadrants(int width, int height) {
    Image image{width, height, std::vector<Rgb>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<std::size_t>(y) * width + x] =
                kQuadrantColours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
    return image;
}

tavorin::Picture readPicture(const fs::path& path) {
    Magick::Image file;
    file.read(path.string());
    if (file.columns() != static_cast<unsigned>(kPictureWidth) || file.rows() != static_cast<unsigned>(kPictureHeight))
        throw std::runtime_error(path.string() + " is not 127 x 63");
    tavorin::Picture p;
    file.write(0, 0, kPictureWidth, kPictureHeight, "RGB", Magick::CharPixel, p.data());
    return p;
}

}  // namespace e2e
