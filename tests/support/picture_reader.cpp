/*
 * Turns a CR LF text into picture records in one forward pass and stops at the first departure
 * from the layout. The text is cut into lines first, then a single line index moves through the
 * header, the four sheets and the end line of one record after another. Checks that succeed
 * advance that index and checks that fail leave it, so an error names the line where reading
 * stood. Each data byte goes to paintByte, which sets up to eight pixels and counts those already
 * painted.
 */
#include "picture_reader.h"

#include <array>
#include <set>

#include "cat_reader.h"

namespace tavorin::test {

namespace {

// The header lines of a picture record, in order; the name carries a value.
constexpr std::array<std::string_view, 19> kHeader{{
    "%Header Record", "Format:IMG", "Communication SW:0", "Data Type:PC", "Height:64", "Width:128",
    "Data Name:Picture", "Group Name:", "Start Position:DR", "Direction:U", "Byte Direction:W",
    "Bit Weight:F", "Colors:4", "Sheets:1", "Option1:", "Option2:", "Option3:", "Option4:",
    "%Data Record",
}};

// What each sheet's set bits paint, sheet 1 first; sheet 4 paints nothing.
constexpr std::array<ColourCode, 4> kSheetColour{{kOrange, kBlue, kGreen, kBlank}};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower case too: the format writes upper case
}

// Byte i of a sheet holds 8 pixels side by side: the screen is cut into 16
// strips 8 pixels wide, stored from the rightmost strip, each from its
// bottom row up; the byte's top bit is the strip's leftmost pixel.
void paintByte(int byteIndex, int value, ColourCode colour, ScreenGrid& screen, int& overlaps) {
    // Byte 0 gives strip 15 and row 63, so its lowest bit lands in cell (128, 64); byte 1023 gives
    // strip 0 and row 0, so its top bit lands in cell (1, 1).
    const int strip = 15 - byteIndex / 64;
    const int row = 63 - byteIndex % 64;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(value & (0x80 >> bit))) continue;
        ColourCode& cell = screen[strip * 8 + bit + 1][row + 1];
        // A pixel painted earlier is counted, not refused here; the caller rejects the record once
        // all four sheets are in.
        if (cell != kBlank) ++overlaps;
        cell = colour;
    }
}

}  // namespace

PictureFile readPictureFile(std::string_view file) {
    PictureFile out;
    const std::vector<std::string_view> lines = splitCrLfLines(file, out.error);
    if (!out) return out;
    std::set<int> memories;
    std::size_t at = 0;
    // Returns a copy of out, so records completed before the fault stay in the result beside the
    // error.
    auto fault = [&](const std::string& why) {
        out.error = "line " + std::to_string(at + 1) + ": " + why;
        return out;
    };
    auto expect = [&](std::string_view want) {
        if (at >= lines.size()) return "the file ends where \"" + std::string(want) + "\" belongs";
        if (lines[at] != want)
            return "expected \"" + std::string(want) + "\", found \"" + std::string(lines[at]) + "\"";
        ++at;
        return std::string();
    };
    // Without this test an empty text would skip the loop and pass as a file of no records.
    if (lines.empty()) return fault("no record");
    while (at < lines.size()) {
        PictureMemory record;
        for (const std::string_view want : kHeader) {
            // A name line without this prefix falls through to expect, which refuses it.
            if (want == "Data Name:Picture" && at < lines.size() && lines[at].substr(0, want.size()) == want) {
                const std::string_view number = lines[at].substr(want.size());
                if (number.size() != 1 || number[0] < '1' || number[0] > '6')
                    return fault("\"" + std::string(lines[at]) + "\" is not Picture1 to Picture6");
                record.memory = number[0] - '0';
                if (!memories.insert(record.memory).second)
                    return fault("Picture" + std::string(number) + " given twice");
                ++at;
                continue;
            }
            if (const std::string why = expect(want); !why.empty()) return fault(why);
        }
        int overlaps = 0;
        for (int sheet = 1; sheet <= 4; ++sheet) {
            for (const std::string& want : {std::string("Sheet:1"), "Color:" + std::to_string(sheet)})
                if (const std::string why = expect(want); !why.empty()) return fault(why);
            // The line index moves with the loop counter, so a fault inside names the current
            // line. Four lines of 16 bytes fill one 64-byte strip.
            for (int line = 0; line < 64; ++line, ++at) {
                if (at >= lines.size()) return fault("the file ends inside sheet " + std::to_string(sheet));
                const std::string_view hex = lines[at];
                if (hex.size() != 32) return fault("a sheet line of " + std::to_string(hex.size()) + " characters, not 32");
                for (int i = 0; i < 16; ++i) {
                    const int high = hexDigit(hex[2 * i]), low = hexDigit(hex[2 * i + 1]);
                    if (high < 0 || low < 0) return fault("not upper-case hexadecimal: \"" + std::string(hex) + "\"");
                    const int value = high * 16 + low;
                    if (sheet == 4 && value != 0) return fault("sheet 4 is not clear");
                    paintByte(line * 16 + i, value, kSheetColour[sheet - 1], record.screen, overlaps);
                }
            }
        }
        if (overlaps > 0) return fault(std::to_string(overlaps) + " pixels painted in two sheets");
        if (const std::string why = expect("%End"); !why.empty()) return fault(why);
        out.records.push_back(std::move(record));
    }
    return out;
}

}  // namespace tavorin::test
