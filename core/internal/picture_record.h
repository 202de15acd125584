// Picture records of a CAT transfer file: the graph screen as the
// calculator's Picture memories hold it, for the link software to send.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "tavorin/tavorin.h"

namespace tavorin {

// One sheet: one bit a pixel of the 128 x 64 screen, set where the pixel has
// the sheet's colour. 16 strips 8 pixels wide, the rightmost strip first,
// each strip from the bottom row up; a byte's top bit is its leftmost pixel.
inline constexpr int kSheetColumns = 128;
inline constexpr int kSheetRows = 64;
inline constexpr std::size_t kSheetBytes = kSheetColumns * kSheetRows / 8;
using PictureSheet = std::array<std::uint8_t, kSheetBytes>;

// The record's four sheets, in the order of its Color: lines.
inline constexpr int kSheets = 4;
using PictureSheets = std::array<PictureSheet, kSheets>;

// Where sheet column X (0 = left) and row R (0 = top) lie: a byte and a bit.
inline constexpr std::size_t sheetByte(int X, int R) {
    return static_cast<std::size_t>((kSheetColumns / 8 - 1 - X / 8) * kSheetRows + (kSheetRows - 1 - R));
}
inline constexpr std::uint8_t sheetBit(int X) { return static_cast<std::uint8_t>(0x80u >> (X % 8)); }

// The sheet (0-based) each colour code is written to; blank is in none.
// Sheet 4 stays zero.
inline constexpr std::array<int, 4> kSheetOfColour{{-1, /*blue*/ 1, /*green*/ 2, /*orange*/ 0}};

// The screen cells x 1..127, y 1..63 in the sheets, cell (x, y) at sheet
// column x - 1 and row y - 1: the sheet's last column and row, beyond the
// graph screen, stay clear, as do the grid's margins.
PictureSheets pictureSheets(const ScreenGrid& grid);

// One picture record for Picture memory `memory` (1..6): the header, the
// four sheets as 64 lines of 32 upper-case hexadecimal digits each, "%End".
void writePictureRecord(std::ostream& out, int memory, const ScreenGrid& grid);

}  // namespace tavorin
