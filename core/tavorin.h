// Tavorin conversion core: sampled colours to calculator colour codes, and
// colour codes to a GRAPH 65 drawing program. Pure C++; the only I/O is the
// stream a caller hands in. Files are written by the front ends, through
// replace_file.h.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace tavorin {

// One calculator cell: 0 blank, 1 blue, 2 green, 3 orange.
using ColourCode = std::int32_t;
inline constexpr ColourCode kBlank = 0;
inline constexpr ColourCode kBlue = 1;
inline constexpr ColourCode kGreen = 2;
inline constexpr ColourCode kOrange = 3;

// The calculator's graphics screen is cells x 1..127, y 1..63. The grid has
// one column and one row of margin on each side (x 0..128, y 0..65).
inline constexpr int kGridColumns = 129;
inline constexpr int kGridRows = 66;
inline constexpr int kScreenColumns = 127;
inline constexpr int kScreenRows = 63;
// Cells that are sampled and classified: the screen plus column 128 and row 64.
inline constexpr int kSampledColumns = 128;
inline constexpr int kSampledRows = 64;

// Addressed [x][y], x outer.
using ScreenGrid = std::array<std::array<ColourCode, kGridRows>, kGridColumns>;

// Addressed [x][y][c], c 0 red, 1 green, 2 blue; values 0..255.
using SampleBuffer =
    std::array<std::array<std::array<std::int32_t, 3>, kGridRows>, kGridColumns>;

enum class DisplayMode { Monochrome, Colour };

// A colour of a component 0..255 each.
struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// ---- Classification ------------------------------------------------------

// Colours are dark when every channel is at most this.
inline constexpr std::int32_t DARK_LIMIT = 135;

// Clears the screen cells (x 1..127, y 1..63), then classifies x 1..128,
// y 1..64 from the samples. Cells of column 128 and row 64 that match no rule
// keep the code they had.
void classifyCells(const SampleBuffer& samples, DisplayMode mode, ScreenGrid& grid);

// ---- Picture placement ---------------------------------------------------

// The window shows a 127 x 63 picture with its top-left pixel at the sampling
// origin, on a light-grey background. Cell (x, y) reads the picture's pixel
// (x, y); cells past the picture's last column or row read the background.
inline constexpr int kPictureWidth = 127;
inline constexpr int kPictureHeight = 63;
inline constexpr Rgb kWindowBackground{192, 192, 192};

// Row-major, kPictureWidth * kPictureHeight pixels, top row first.
using Picture = std::array<Rgb, kPictureWidth * kPictureHeight>;

void samplePicture(const Picture& picture, SampleBuffer& samples);

// ---- Preview -------------------------------------------------------------

// The colour in which the preview shows each code (index by ColourCode).
inline constexpr std::array<Rgb, 4> kCellColours{{
    {191, 191, 191},  // blank
    {0, 64, 128},     // blue
    {0, 128, 0},      // green
    {255, 128, 64},   // orange
}};

// The preview: cells x 1..128, y 1..64 as 2 x 2 squares, 256 x 128 pixels,
// row-major, top row first.
inline constexpr int kPreviewWidth = 2 * kSampledColumns;
inline constexpr int kPreviewHeight = 2 * kSampledRows;
using PreviewImage = std::array<Rgb, kPreviewWidth * kPreviewHeight>;

void renderPreview(const ScreenGrid& grid, PreviewImage& image);

// ---- Program text --------------------------------------------------------

// Writes n (0..999 as the program uses it) in plain decimal.
void writeCoordinate(std::ostream& out, int n);

// One drawing statement: a point or a horizontal or vertical line of one
// colour from (x1, y1) to (x2, y2), x1 <= x2 and y1 <= y2.
struct Statement {
    ColourCode colour;
    int x1, y1, x2, y2;
    friend bool operator==(const Statement&, const Statement&) = default;
};

// Writes one statement and its CR LF. A single blue cell is "Plot x,y"; a
// single green or orange cell is a line with both ends on it, since "Plot"
// carries no colour and would draw it blue.
void writeStatement(std::ostream& out, const Statement& s);

// Writes the statements of row y (1..63): one statement for every maximal run
// of one colour among columns 1..127, left to right. Returns how many.
int writeRowCode(std::ostream& out, const ScreenGrid& grid, int y);

// Writes rows 1..63 in order. Returns the number of statements.
int writeProgram(std::ostream& out, const ScreenGrid& grid);

// What writeProgram writes, as the bytes of a program file.
std::string programText(const ScreenGrid& grid);

}  // namespace tavorin
