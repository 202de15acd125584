// Reads the picture records of a CAT transfer file back into a screen, from
// the published description of the record (header lines, four colour sheets
// of 64 lines of hexadecimal, the bit layout of the 128 x 64 screen),
// independently of Tavorin's writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tavorin/tavorin.h"

namespace tavorin::test {

struct PictureMemory {
    int memory = 0;     // 1..6, from "Data Name:PictureN"
    ScreenGrid screen{};  // cells x 1..128, y 1..64: the 128 x 64 screen, one cell a pixel
};

struct PictureFile {
    std::vector<PictureMemory> records;
    std::string error;  // empty when the whole file read; else where and why
    explicit operator bool() const { return error.empty(); }
};

// Parses every record, checking each header line, the picture's number
// (1..6, not used twice), "Sheet:1" and "Color:1".."Color:4" in order, 64
// lines of 32 upper-case hexadecimal digits a sheet, CR LF line ends and
// "%End" after every record. Sheet 1 is orange, 2 blue, 3 green; sheet 4
// must be clear and no pixel may be in two sheets. Pixel (X, R) of the
// sheet (X 0..127 from the left, R 0..63 from the top) is cell (X + 1, R + 1).
// Stops at the first fault.
PictureFile readPictureFile(std::string_view file);

}  // namespace tavorin::test
