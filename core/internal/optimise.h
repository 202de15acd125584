// The shortest program for a screen: a point or a horizontal or vertical line
// may draw any run of cells of one colour, and the fewest such statements
// that draw the screen cells (x 1..127, y 1..63) are chosen.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "program.h"
#include "tavorin/tavorin.h"

namespace tavorin {

// The fewest statements that draw exactly the screen cells of grid, each a
// point or a horizontal or vertical line lying on cells of its own colour;
// among those, the fewest bytes of the program written in form: of its text
// for Spelling::Text (as statementLine makes it without the set-up), in the
// calculator's memory for Spelling::Cat. Each is a whole row run or column
// run of its colour. Ordered by first cell: rows from the top, then columns
// from the left, a horizontal statement before a vertical one that starts on
// the same cell.
std::vector<Statement> optimiseStatements(const ScreenGrid& grid, ProgramForm form = {});

}  // namespace tavorin
