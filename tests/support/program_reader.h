// Reads a drawing program back into statements and draws them as the
// calculator would, so that tests can check a program against the grid it
// was written from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tavorin/tavorin.h"

namespace tavorin::test {

// One statement as written. `plot` tells "Plot x,y" from an "F-Line" whose
// ends fall on the same cell (both read as a one-cell statement).
struct ProgramLine {
    Statement statement;
    bool plot = false;
};

struct ReadResult {
    std::vector<ProgramLine> lines;
    std::string error;  // empty when the whole text read; else "line N: why"
    explicit operator bool() const { return error.empty(); }
    std::vector<Statement> statements() const;
};

// Parses program text: statements one a line, each ended by CR LF, in the
// exact forms "Plot x,y", "F-Line x1,y1,x2,y2", "Green F-Line ..." and
// "Orange F-Line ..." (plain decimal, no sign, no leading zeros, no spaces
// but the one after the keyword). Lines must be horizontal (y1 == y2) or
// vertical (x1 == x2). Coordinates are read as written, 0..999; whether they
// lie on the screen is checkStatement's business. Reading stops at the first
// fault.
ReadResult readProgram(std::string_view text);

// Empty when s is a point or a horizontal or vertical line with x1 <= x2,
// y1 <= y2, of colour blue, green or orange, inside the screen (columns
// 1..127, rows 1..63); else what is wrong with it.
std::string checkStatement(const Statement& s);

// Draws the statements in order onto grid (later ones over earlier ones).
// Stops with an error at the first statement that checkStatement refuses.
bool drawStatements(const std::vector<Statement>& statements, ScreenGrid& grid,
                    std::string* error = nullptr);

// Reads text and draws it onto a zero grid; empty on success, else the
// reading or drawing error.
std::string drawProgram(std::string_view text, ScreenGrid& grid);

// Compares the screen cells (x 1..127, y 1..63) only: empty when they are
// equal, else the first differing cell, "cell (x, y): expected A, drawn B".
std::string compareScreens(const ScreenGrid& expected, const ScreenGrid& drawn);

}  // namespace tavorin::test
