/*
 * Checks that writeCoordinate writes 0 to 999 as plain decimal, one digit at a time, by giving it
 * a stream whose buffer keeps each write apart.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "tavorin/tavorin.h"
#include "calculator.h"

namespace {

// Records every write that reaches the stream buffer as its own piece.
class PieceBuf : public std::streambuf {
public:
    std::vector<std::string> pieces;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pieces.emplace_back(s, static_cast<std::size_t>(n));
        return n;
    }
    // The buffer has no put area, so a character put singly arrives here at once and is kept as
    // its own piece.
    int_type overflow(int_type ch) override {
        pieces.emplace_back(1, traits_type::to_char_type(ch));
        return ch;
    }
};

TEST(WriteCoordinate, EveryNumberIsPlainDecimalOneDigitAWrite) {
    for (int n = 0; n <= 999; ++n) {
        PieceBuf buf;
        std::ostream out(&buf);
        tavorin::writeCoordinate(out, n);
        std::string joined;
        for (const auto& p : buf.pieces) {
            EXPECT_EQ(p.size(), 1u) << n;
            joined += p;
        }
        EXPECT_EQ(joined, std::to_string(n));
    }
}

}  // namespace
