#include <ostream>

#include "tavorin.h"

namespace tavorin {

namespace {

const char* lineWord(ColourCode colour) {
    switch (colour) {
        case kGreen: return "Green F-Line ";
        case kOrange: return "Orange F-Line ";
        default: return "F-Line ";
    }
}

// Written as two explicit bytes so that the file is the same on every
// platform, whatever the stream's mode.
void writeLineEnd(std::ostream& out) { out.write("\r\n", 2); }

}  // namespace

void writeStatement(std::ostream& out, const Statement& s) {
    const bool single = s.x1 == s.x2 && s.y1 == s.y2;
    if (single && s.colour == kBlue) {
        out << "Plot ";
        writeCoordinate(out, s.x1);
        out << ",";
        writeCoordinate(out, s.y1);
    } else {
        out << lineWord(s.colour);
        writeCoordinate(out, s.x1);
        out << ",";
        writeCoordinate(out, s.y1);
        out << ",";
        writeCoordinate(out, s.x2);
        out << ",";
        writeCoordinate(out, s.y2);
    }
    writeLineEnd(out);
}

int writeRowCode(std::ostream& out, const ScreenGrid& grid, int y) {
    int statements = 0;
    int x = 1;
    while (x <= kScreenColumns) {
        const ColourCode colour = grid[x][y];
        int last = x;
        while (last + 1 <= kScreenColumns && grid[last + 1][y] == colour) ++last;
        if (colour == kBlue || colour == kGreen || colour == kOrange) {
            writeStatement(out, {colour, x, y, last, y});
            ++statements;
        }
        x = last + 1;
    }
    return statements;
}

int writeProgram(std::ostream& out, const ScreenGrid& grid) {
    int statements = 0;
    for (int y = 1; y <= kScreenRows; ++y) statements += writeRowCode(out, grid, y);
    return statements;
}

}  // namespace tavorin
