#include "picture_record.h"

#include <ostream>
#include <string>

#include "cat_file.h"

namespace tavorin {

namespace {

// Bytes a line of hexadecimal digits carries: 64 lines a sheet.
constexpr std::size_t kBytesPerLine = 16;

void writeSheet(std::ostream& out, int colour, const PictureSheet& sheet) {
    static const char digits[] = "0123456789ABCDEF";
    writeCrLf(out, "Sheet:1");
    writeCrLf(out, "Color:" + std::to_string(colour));
    for (std::size_t at = 0; at < sheet.size(); at += kBytesPerLine) {
        std::string line;
        for (std::size_t i = at; i < at + kBytesPerLine; ++i) {
            line += digits[sheet[i] >> 4];
            line += digits[sheet[i] & 15];
        }
        writeCrLf(out, line);
    }
}

}  // namespace

PictureSheets pictureSheets(const ScreenGrid& grid) {
    PictureSheets sheets{};
    for (int x = 1; x <= kScreenColumns; ++x)
        for (int y = 1; y <= kScreenRows; ++y) {
            const ColourCode code = grid[x][y];
            if (code <= kBlank || code > kOrange) continue;
            const int column = x - 1, row = y - 1;
            sheets[kSheetOfColour[code]][sheetByte(column, row)] |= sheetBit(column);
        }
    return sheets;
}

void writePictureRecord(std::ostream& out, int memory, const ScreenGrid& grid) {
    // Unlike a program record, no Capacity: the link software knows a
    // picture's size from its dimensions.
    writeCrLf(out, "%Header Record");
    writeCrLf(out, "Format:IMG");
    writeCrLf(out, "Communication SW:0");
    writeCrLf(out, "Data Type:PC");
    writeCrLf(out, "Height:" + std::to_string(kSheetRows));
    writeCrLf(out, "Width:" + std::to_string(kSheetColumns));
    writeCrLf(out, "Data Name:Picture" + std::to_string(memory));
    writeCrLf(out, "Group Name:");
    writeCrLf(out, "Start Position:DR");
    writeCrLf(out, "Direction:U");
    writeCrLf(out, "Byte Direction:W");
    writeCrLf(out, "Bit Weight:F");
    writeCrLf(out, "Colors:" + std::to_string(kSheets));
    writeCrLf(out, "Sheets:1");
    writeCrLf(out, "Option1:");
    writeCrLf(out, "Option2:");
    writeCrLf(out, "Option3:");
    writeCrLf(out, "Option4:");
    writeCrLf(out, "%Data Record");
    const PictureSheets sheets = pictureSheets(grid);
    for (int s = 0; s < kSheets; ++s) writeSheet(out, s + 1, sheets[s]);
    writeCrLf(out, "%End");
}

}  // namespace tavorin
