// The picture reader checks Tavorin's picture records, so it is checked here
// on hand-written records: it must read the published layout and refuse
// every departure from it.
#include "picture_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tavorin::test {
namespace {

// Puts name after "Data Name:" unchecked, so tests can also build headers the reader must refuse,
// such as Picture0 or Picture10.
std::string header(const std::string& name) {
    return "%Header Record\r\nFormat:IMG\r\nCommunication SW:0\r\nData Type:PC\r\nHeight:64\r\nWidth:128\r\n"
           "Data Name:" + name +
           "\r\nGroup Name:\r\nStart Position:DR\r\nDirection:U\r\nByte Direction:W\r\nBit Weight:F\r\n"
           "Colors:4\r\nSheets:1\r\nOption1:\r\nOption2:\r\nOption3:\r\nOption4:\r\n%Data Record\r\n";
}

// 64 lines of hexadecimal, all zero but the lines given.
using Sheet = std::array<std::string, 64>;
Sheet clear() {
    Sheet s;
    s.fill(std::string(32, '0'));
    return s;
}

// Joins a header, four sheets labelled from Color:1 up, and the end line. With lines at 63 each
// sheet is one short, so the reader meets "Sheet:1" where it wants the 64th line and refuses its
// length.
std::string record(const std::string& name, const std::array<Sheet, 4>& sheets, int lines = 64) {
    std::string out = header(name);
    for (int c = 0; c < 4; ++c) {
        out += "Sheet:1\r\nColor:" + std::to_string(c + 1) + "\r\n";
        for (int i = 0; i < lines; ++i) out += sheets[c][i] + "\r\n";
    }
    return out + "%End\r\n";
}

TEST(PictureReader, ReadsTheLayout) {
    std::array<Sheet, 4> sheets{clear(), clear(), clear(), clear()};
    sheets[1][63].replace(30, 2, "80");  // blue: the last byte, top bit: the top-left pixel
    sheets[0][0].replace(0, 2, "01");    // orange: the first byte, low bit: the bottom-right pixel
    // Byte 1 lies in strip 15 at row 62, and C0 sets its two leftmost pixels: cells (121, 63) and
    // (122, 63).
    sheets[2][0].replace(2, 2, "C0");    // green: byte 1, the rightmost strip one row up, two pixels
    // The second record shows that reading goes on after %End.
    const PictureFile file = readPictureFile(record("Picture1", sheets) + record("Picture6", {clear(), clear(), clear(), clear()}));
    ASSERT_TRUE(file) << file.error;
    ASSERT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.records[0].memory, 1);
    EXPECT_EQ(file.records[1].memory, 6);
    int painted = 0;
    // Counting over the whole grid, margins included, catches paint outside the expected cells:
    // one blue, one orange and two green.
    for (const auto& column : file.records[0].screen)
        for (const ColourCode c : column) painted += c != kBlank;
    EXPECT_EQ(painted, 4);
    const ScreenGrid& s = file.records[0].screen;
    EXPECT_EQ(s[1][1], kBlue);
    EXPECT_EQ(s[128][64], kOrange);
    EXPECT_EQ(s[121][63], kGreen);
    EXPECT_EQ(s[122][63], kGreen);
}

TEST(PictureReader, RefusesEveryDepartureFromTheLayout) {
    const std::array<Sheet, 4> zero{clear(), clear(), clear(), clear()};
    const std::string good = record("Picture2", zero);
    auto with = [&](int sheet, int line, const std::string& text) {
        std::array<Sheet, 4> s = zero;
        s[sheet][line] = text;
        return record("Picture2", s);
    };
    std::array<Sheet, 4> twice = zero;
    // Both bytes are number 5 * 16 + 2 = 82, and 10 and 30 share the bit 0x10, so sheets 1 and 3
    // both paint cell (116, 46).
    twice[0][5].replace(4, 2, "10");
    twice[2][5].replace(4, 2, "30");
    std::string lf = good;
    // Each pass shortens one line end and searches again from the start, until no CR LF is left.
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
    std::string swapped = good;
    swapped.replace(swapped.find("Color:1"), 7, "Color:2");
    // The end line is six characters with its CR LF, so cutting two leaves it unterminated and
    // cutting six removes it whole.
    const std::pair<const char*, std::string> bad[] = {
        {"nothing", ""},
        {"LF line ends", lf},
        {"no CR LF after %End", good.substr(0, good.size() - 2)},
        {"no %End", good.substr(0, good.size() - 6)},
        {"63 lines a sheet", record("Picture2", zero, 63)},
        {"a line of 30 digits", with(1, 10, std::string(30, '0'))},
        {"a line of 34 digits", with(1, 10, std::string(34, '0'))},
        {"lower-case hexadecimal", with(0, 3, "00ff" + std::string(28, '0'))},
        {"not hexadecimal", with(0, 3, "G" + std::string(31, '0'))},
        {"sheet 4 not clear", with(3, 0, "01" + std::string(30, '0'))},
        {"a pixel in two sheets", record("Picture2", twice)},
        {"sheets out of order", swapped},
        {"Picture0", record("Picture0", zero)},
        {"Picture7", record("Picture7", zero)},
        {"Picture10", record("Picture10", zero)},
        {"a picture given twice", good + good},
        {"a Capacity line", "%Header Record\r\nFormat:IMG\r\nCommunication SW:0\r\nData Type:PC\r\nCapacity:4096\r\n"},
        {"a program record", "%Header Record\r\nFormat:TXT\r\n"},
        {"a header line changed", header("Picture2").replace(header("Picture2").find("Direction:U"), 11, "Direction:D") + "%End\r\n"},
        {"text after the record", good + "x\r\n"},
    };
    // The unspoilt record must read, or the refusals below could come from a mistake in the
    // builders instead of the spoilt part.
    ASSERT_TRUE(readPictureFile(good)) << readPictureFile(good).error;
    for (const auto& [why, text] : bad) EXPECT_FALSE(readPictureFile(text)) << why;
}

}  // namespace
}  // namespace tavorin::test
