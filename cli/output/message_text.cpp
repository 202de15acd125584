#include "output/message_text.h"

namespace tavorin::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

std::string byteEscape(unsigned char u) {
    switch (u) {
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    default: return {'\\', 'x', kHex[u >> 4], kHex[u & 15]};
    }
}

// Code points that steer a terminal or the direction of the text.
bool steers(char32_t c) {
    return (c >= 0x80 && c <= 0x9f) || c == 0x61c || c == 0x200e || c == 0x200f || (c >= 0x2028 && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// The length of the UTF-8 sequence at `at` and its code point; 0 when the
// bytes there are no valid sequence (overlong, a surrogate, cut short).
std::size_t decode(const std::string& s, std::size_t at, char32_t& c) {
    const auto lead = static_cast<unsigned char>(s[at]);
    const std::size_t n = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 && lead < 0xe0 ? 2 : 0;
    if (n == 0 || lead > 0xf4 || s.size() - at < n) return 0;
    c = lead & (0x7f >> n);
    for (std::size_t i = 1; i < n; ++i) {
        const auto next = static_cast<unsigned char>(s[at + i]);
        if ((next & 0xc0) != 0x80) return 0;
        c = c << 6 | (next & 0x3f);
    }
    const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
    return n;
}

}  // namespace

std::string oneLine(const std::string& text) {
    std::string s;
    for (std::size_t at = 0; at < text.size();) {
        const auto u = static_cast<unsigned char>(text[at]);
        if (u < 0x80) {
            s += u >= 0x20 && u != 0x7f ? std::string(1, text[at]) : byteEscape(u);
            ++at;
            continue;
        }
        char32_t c = 0;
        const std::size_t n = decode(text, at, c);
        if (n == 0) {
            s += byteEscape(u);
            ++at;
        } else if (steers(c)) {
            s += {'\\', 'u', kHex[c >> 12 & 15], kHex[c >> 8 & 15], kHex[c >> 4 & 15], kHex[c & 15]};
            at += n;
        } else {
            s.append(text, at, n);
            at += n;
        }
    }
    return s + '\n';
}

}  // namespace tavorin::cli
