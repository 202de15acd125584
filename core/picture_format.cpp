#include "tavorin/picture_format.h"

#include <algorithm>
#include <cstring>

namespace tavorin {

namespace {

struct Bytes {
    const std::uint8_t* d;
    std::size_t size;

    bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    bool starts(const char* magic, std::size_t n, std::size_t at = 0) const {
        return has(at, n) && std::memcmp(d + at, magic, n) == 0;
    }
    std::uint32_t le(std::size_t at, int n) const {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | d[at + i];
        return v;
    }
    std::uint32_t be(std::size_t at, int n) const {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | d[at + i];
        return v;
    }
};

using SizeReader = bool (*)(const Bytes&, PictureFormat&);

bool found(PictureFormat& f, std::uint64_t w, std::uint64_t h) {
    f.sizeKnown = true;
    f.width = w;
    f.height = h;
    return true;
}

bool pngSize(const Bytes& b, PictureFormat& f) {
    return b.starts("IHDR", 4, 12) && b.has(16, 8) && found(f, b.be(16, 4), b.be(20, 4));
}

// The decoder decodes the first frame and places it on the logical screen:
// the larger of the two each way, found past the extensions before it.
bool gifSize(const Bytes& b, PictureFormat& f) {
    if (!b.has(10, 3)) return false;
    std::size_t at = 13 + ((b.d[10] & 0x80) ? 3u << ((b.d[10] & 7) + 1) : 0);
    while (b.has(at, 2) && b.d[at] == '!') {  // extensions: a label, then sub-blocks
        at += 2;
        while (b.has(at, 1) && b.d[at] != 0) at += b.d[at] + 1u;
        ++at;
    }
    if (!b.has(at, 9) || b.d[at] != ',') return false;
    return found(f, std::max(b.le(6, 2), b.le(at + 5, 2)), std::max(b.le(8, 2), b.le(at + 7, 2)));
}

bool bmpSize(const Bytes& b, PictureFormat& f) {
    if (!b.has(14, 4)) return false;
    if (b.le(14, 4) == 12) return b.has(18, 4) && found(f, b.le(18, 2), b.le(20, 2));
    if (!b.has(18, 8)) return false;
    const auto w = static_cast<std::int32_t>(b.le(18, 4)), h = static_cast<std::int32_t>(b.le(22, 4));
    auto side = [](std::int32_t v) { return v < 0 ? -static_cast<std::int64_t>(v) : v; };
    return found(f, static_cast<std::uint64_t>(side(w)), static_cast<std::uint64_t>(side(h)));
}

// The frame header, found by walking the segments before the first scan; a
// progressive file's many scans are never read for it.
bool jpegSize(const Bytes& b, PictureFormat& f) {
    std::size_t at = 2;
    while (b.has(at, 2)) {
        if (b.d[at] != 0xff) return false;
        const std::uint8_t marker = b.d[at + 1];
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue;  // no length
        if (marker == 0xda || marker == 0xd9 || !b.has(at, 2)) return false;
        const std::uint32_t length = b.be(at, 2);
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (!b.has(at, 7)) return false;
            const std::uint32_t h = b.be(at + 3, 2), w = b.be(at + 5, 2);
            return w && h && found(f, w, h);  // a height of 0 comes later (DNL)
        }
        if (length < 2) return false;
        at += length;
    }
    return false;
}

bool tiffSize(const Bytes& b, PictureFormat& f) {
    const bool little = b.d[0] == 'I';
    auto get = [&](std::size_t at, int n) { return little ? b.le(at, n) : b.be(at, n); };
    if (!b.has(4, 4)) return false;
    const std::size_t ifd = get(4, 4);
    if (!b.has(ifd, 2)) return false;
    const std::uint32_t entries = get(ifd, 2);
    // A tag given twice counts the first time, as libtiff reads it.
    std::uint64_t w = 0, h = 0;
    bool seen[2] = {false, false};
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t e = ifd + 2 + 12 * std::size_t{i};
        if (!b.has(e, 12)) return false;
        const std::uint32_t tag = get(e, 2), type = get(e + 2, 2);
        if ((tag != 256 && tag != 257) || seen[tag - 256]) continue;
        seen[tag - 256] = true;
        const std::uint64_t v = type == 3 ? get(e + 8, 2) : type == 4 ? get(e + 8, 4) : 0;
        (tag == 256 ? w : h) = v;
    }
    return w && h && found(f, w, h);
}

bool webpSize(const Bytes& b, PictureFormat& f) {
    if (b.starts("VP8X", 4, 12) && b.has(24, 6)) return found(f, b.le(24, 3) + 1ULL, b.le(27, 3) + 1ULL);
    if (b.starts("VP8L", 4, 12) && b.has(21, 4)) {
        const std::uint32_t bits = b.le(21, 4);
        return found(f, (bits & 0x3fff) + 1ULL, ((bits >> 14) & 0x3fff) + 1ULL);
    }
    if (b.starts("VP8 ", 4, 12) && b.has(26, 4)) return found(f, b.le(26, 2) & 0x3fff, b.le(28, 2) & 0x3fff);
    return false;
}

// "P5 <width> <height>", with blanks and comments between: a size that is
// not plain digits (a sign, or more digits than any side has) is invalid.
bool pnmSize(const Bytes& b, PictureFormat& f) {
    std::size_t at = 2;
    std::uint64_t side[2] = {0, 0};
    for (std::uint64_t& v : side) {
        for (;;) {
            while (at < b.size && std::strchr(" \t\r\n\v\f", b.d[at]) && b.d[at]) ++at;
            if (at < b.size && b.d[at] == '#') {
                while (at < b.size && b.d[at] != '\n' && b.d[at] != '\r') ++at;
                continue;
            }
            break;
        }
        std::size_t digits = 0;
        for (; at < b.size && b.d[at] >= '0' && b.d[at] <= '9'; ++at, ++digits) {
            if (digits == 10) {
                f.sizeInvalid = true;
                return false;
            }
            v = v * 10 + (b.d[at] - '0');
        }
        if (at == b.size) return false;  // cut short: the decoder says so
        if (digits == 0 || !std::strchr(" \t\r\n\v\f#", b.d[at]) || !b.d[at]) {
            f.sizeInvalid = true;
            return false;
        }
    }
    return found(f, side[0], side[1]);
}

struct Signature {
    const char* magic;
    std::size_t length, at;
    const char* name;
    SizeReader size;
};

// First match wins. PNM is recognised below: its second byte is a range.
constexpr Signature kSignatures[] = {
    {"BM", 2, 0, "BMP", bmpSize},
    {"BA", 2, 0, "BMP", nullptr},
    {"\x89PNG\r\n\x1a\n", 8, 0, "PNG", pngSize},
    {"\xff\xd8\xff", 3, 0, "JPEG", jpegSize},
    {"GIF87a", 6, 0, "GIF", gifSize},
    {"GIF89a", 6, 0, "GIF", gifSize},
    {"II*\0", 4, 0, "TIFF", tiffSize},
    {"MM\0*", 4, 0, "TIFF", tiffSize},
    {"WEBP", 4, 8, "WEBP", webpSize},  // after "RIFF", checked below
};

}  // namespace

PictureFormat sniffFormat(const std::uint8_t* data, std::size_t size) {
    const Bytes b{data, size};
    PictureFormat f;
    for (const Signature& s : kSignatures) {
        if (!b.starts(s.magic, s.length, s.at)) continue;
        if (s.at == 8 && !b.starts("RIFF", 4)) continue;
        f.name = s.name;
        if (s.size) s.size(b, f);
        return f;
    }
    if (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6') {
        f.name = "PNM";
        pnmSize(b, f);
    }
    return f;
}

}  // namespace tavorin
