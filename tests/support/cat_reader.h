// Reads CAT transfer files and runs the programs in them on a model of the
// calculator's graph screen, from the published description of the format
// and of the calculator (token spellings and sizes, record layout, view
// window), independently of Tavorin's writers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/tavorin.h"

namespace tavorin::test {

// One program line: its tokens by name ("Green", "F-Line"), then the numbers
// after them, and what the line takes in the calculator's memory.
struct CalcLine {
    std::vector<std::string> tokens;
    std::vector<int> numbers;
    std::size_t storedSize = 0;
    // As a text program writes it: "Green F-Line 5,7,9,7".
    std::string text() const;
};

struct CatRecord {
    std::string name;
    std::size_t capacity = 0;
    std::vector<CalcLine> lines;
};

struct CatFile {
    std::vector<CatRecord> records;
    std::string error;  // empty when the whole file read; else where and why
    explicit operator bool() const { return error.empty(); }
};

// Splits text into CR LF ended lines; a lone CR or LF, or a last line with no
// line end, is a fault (error says where).
std::vector<std::string_view> splitCrLfLines(std::string_view text, std::string& error);

// Reads one line of a program: its tokens as a CAT file spells them
// ("\Green \F-Line ") when `cat`, else as words ("Green F-Line "), then plain decimal
// numbers separated by commas. Empty when it read, else why not.
std::string readLine(std::string_view line, bool cat, CalcLine& out);

// Parses every record, checking each header line, the name (1-8 of A-Z and
// 0-9, not used twice), Capacity against the reader's own size table, the
// CR LF line ends and the "%End" after every record. Stops at the first fault.
CatFile readCatFile(std::string_view file);

// Parses a text program (CR LF lines) made of the same tokens, written as
// words: "ViewWindow 1,127,0,1,63,0", "Green PlotOn 5,59".
std::vector<CalcLine> readTextProgram(std::string_view text, std::string& error);

// The program's stored size: its lines and a line end between two.
std::size_t storedSize(const std::vector<CalcLine>& lines);

struct Run {
    std::string error;      // empty when every line ran
    int plots = 0;          // "Plot" statements, which leave the blinking pointer
    int storedPicture = 0;  // the Picture memory of the last "StoPict", 0 when none
};

// Runs the lines from a screen in an unknown state onto grid (zeroed first).
// Drawing needs the graph screen cleared, axes, grid, labels and coordinates
// off, and a view window set after the last ClrGraph (which resets it); each
// point then goes to the pixel the window puts it on, which must be a whole
// pixel of the screen. Lines must be horizontal or vertical on the screen.
Run runProgram(const std::vector<CalcLine>& lines, ScreenGrid& grid);

}  // namespace tavorin::test
