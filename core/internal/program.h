// A drawing program as the calculator holds it: lines of tokens, written in
// either spelling, optionally after the set-up statements that make one graph
// unit one pixel of the screen.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <vector>

#include "calculator.h"
#include "tavorin/tavorin.h"

namespace tavorin {

struct ProgramForm {
    Spelling spelling = Spelling::Text;
    bool setup = false;
};

// ClrGraph (which also resets the view window, so it comes first), AxesOff,
// GridOff, LabelOff, CoordOff, then ViewWindow 1,127,0,1,63,0: x 1..127 and
// y 1..63 on the screen's pixels, y growing upwards.
const std::array<TokenLine, 6>& setupLines();

// The line for one statement. Without the set-up it is the window's: a single
// blue cell is "Plot x,y", anything else an F-Line (a single green or orange
// cell one with both ends on it, since "Plot" carries no colour). With it, each row r is written as y = 64 - r (the set-up's window
// counts upwards) and a single cell is "PlotOn x,y" with its colour prefix,
// since "Plot" would leave a blinking pointer when the program ends.
TokenLine statementLine(const Statement& s, bool setup);

// The set-up lines when asked, then one line a statement.
std::vector<TokenLine> programLines(const std::vector<Statement>& statements, bool setup);

// "StoPict n": stores the graph screen in Picture memory n (1..6).
TokenLine storePictureLine(int memory);

// Bytes in the calculator's memory: every line, and a line end between two.
std::size_t storedSize(const std::vector<TokenLine>& lines);

// Every line, each ended by CR LF.
void writeLines(std::ostream& out, const std::vector<TokenLine>& lines, Spelling spelling);

// Appends the statements of row y (1..63): one for every maximal run of one
// colour among columns 1..127, left to right.
void writeRowCode(const ScreenGrid& grid, int y, std::vector<Statement>& statements);

// The statements of the window's program: writeRowCode for rows 1..63.
std::vector<Statement> rowStatements(const ScreenGrid& grid);

}  // namespace tavorin
