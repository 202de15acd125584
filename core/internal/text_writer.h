// The steps of programText: the window's own way of writing a program, row
// by row and statement by statement, with its digit scaling for coordinates.
#pragma once

#include <iosfwd>

#include "tavorin/tavorin.h"

namespace tavorin {

// Writes n (0..999 as the program uses it) in plain decimal.
void writeCoordinate(std::ostream& out, int n);

// Writes one statement and its CR LF. A single blue cell is "Plot x,y"; a
// single green or orange cell is a line with both ends on it, since "Plot"
// carries no colour and would draw it blue.
void writeStatement(std::ostream& out, const Statement& s);

// Writes the statements of row y (1..63): one statement for every maximal run
// of one colour among columns 1..127, left to right. Returns how many.
int writeRowCode(std::ostream& out, const ScreenGrid& grid, int y);

// Writes rows 1..63 in order. Returns the number of statements.
int writeProgram(std::ostream& out, const ScreenGrid& grid);

}  // namespace tavorin
