// What every program written from a grid must satisfy. A violation prints
// what is wrong and aborts, which the fuzzer reports as a crash.
#pragma once

#include <string_view>

#include "tavorin/tavorin.h"

namespace tavorin::fuzz {

// text is what makeProgramFile wrote for grid and returned `statements` for:
// every statement names columns 1..127 and rows 1..63 only, lies on one row
// with x1 <= x2 (equal only for a single green or orange cell, a single blue
// one being "Plot"), rows come in order, and drawn back onto a blank screen
// the statements give exactly the grid's screen cells.
void requireProgramMatches(std::string_view text, int statements, const ScreenGrid& grid);

// The CAT record of grid's program with the set-up reads back (headers,
// Capacity) and, run through its view window, draws exactly the grid's
// screen cells, with no "Plot".
void requireCatRecordMatches(const ScreenGrid& grid);

[[noreturn]] void violation(const char* what, std::string_view detail = {});

}  // namespace tavorin::fuzz
