#include "image/unused_text.h"

#include <cstring>
#include <utility>

namespace tavorin::cli {

namespace {

// The spans of the file to drop, in order.
using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Chunks: a length, a type, the data, a CRC. Dropping a chunk leaves the
// others' CRCs as they were.
Spans pngText(const std::uint8_t* d, std::size_t size) {
    Spans drop;
    for (std::size_t at = 8; at + 12 <= size;) {
        const std::uint64_t length = be32(d + at);
        if (length > size - at - 12) break;
        const char* type = reinterpret_cast<const char*>(d + at + 4);
        const std::size_t next = at + 12 + static_cast<std::size_t>(length);
        if (!std::memcmp(type, "tEXt", 4) || !std::memcmp(type, "zTXt", 4) || !std::memcmp(type, "iTXt", 4))
            drop.emplace_back(at, next);
        if (!std::memcmp(type, "IEND", 4)) break;
        at = next;
    }
    return drop;
}

// The end of the sub-blocks that start at `at`, past their terminator; 0
// when the file ends first.
std::size_t afterBlocks(const std::uint8_t* d, std::size_t size, std::size_t at) {
    while (at < size && d[at] != 0) at += d[at] + 1u;
    return at < size ? at + 1 : 0;
}

// Blocks: extensions ('!', a label, sub-blocks), images (',', a descriptor,
// a colour table, the code size, sub-blocks), and the trailer.
Spans gifText(const std::uint8_t* d, std::size_t size) {
    Spans drop;
    if (size < 13) return drop;
    std::size_t at = 13 + ((d[10] & 0x80) ? 3u << ((d[10] & 7) + 1) : 0);
    while (at + 1 < size) {
        if (d[at] == '!') {
            const std::size_t end = afterBlocks(d, size, at + 2);
            if (end == 0) break;
            if (d[at + 1] == 0xfe || d[at + 1] == 0x01) drop.emplace_back(at, end);  // comment, plain text
            at = end;
        } else if (d[at] == ',' && at + 10 < size) {
            const std::size_t table = (d[at + 9] & 0x80) ? 3u << ((d[at + 9] & 7) + 1) : 0;
            const std::size_t end = afterBlocks(d, size, at + 10 + table + 1);
            if (end == 0) break;
            at = end;
        } else {
            break;  // the trailer, or what the decoder is to judge
        }
    }
    return drop;
}

}  // namespace

bool withoutUnusedText(const std::uint8_t* data, std::size_t size, const PictureFormat& format,
                       std::vector<std::uint8_t>& kept) {
    if (!format.name) return false;
    const Spans drop = std::strcmp(format.name, "PNG") == 0   ? pngText(data, size)
                       : std::strcmp(format.name, "GIF") == 0 ? gifText(data, size)
                                                              : Spans{};
    if (drop.empty()) return false;
    kept.clear();
    std::size_t from = 0;
    for (const auto& [start, end] : drop) {
        kept.insert(kept.end(), data + from, data + start);
        from = end;
    }
    kept.insert(kept.end(), data + from, data + size);
    return true;
}

}  // namespace tavorin::cli
