// Bytes as upper-case hexadecimal digits and back: how the end-to-end driver
// and its client carry Windows-1252 texts. Plain C++, built into both the
// Windows driver and the Linux tests.
#pragma once

#include <string>

namespace tavorin::test {

inline std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Pairs of digits back to bytes; a trailing odd digit is dropped.
inline std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace tavorin::test
