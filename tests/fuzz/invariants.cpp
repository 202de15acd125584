#include "invariants.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_reader.h"

namespace tavorin::fuzz {

void violation(const char* what, std::string_view detail) {
    std::fprintf(stderr, "invariant violated: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

void requireProgramMatches(std::string_view text, int statements, const ScreenGrid& grid) {
    const test::ReadResult read = test::readProgram(text);
    if (!read) violation("program does not read back", read.error);
    if (static_cast<int>(read.lines.size()) != statements)
        violation("statement count", std::to_string(read.lines.size()) + " read, " +
                                         std::to_string(statements) + " reported");
    int lastRow = 0;
    for (const test::ProgramLine& line : read.lines) {
        const Statement& s = line.statement;
        auto fail = [&s](const char* what) {
            violation(what, std::to_string(s.x1) + "," + std::to_string(s.y1) + "," +
                                std::to_string(s.x2) + "," + std::to_string(s.y2));
        };
        if (std::string why = test::checkStatement(s); !why.empty()) fail(why.c_str());
        if (s.y1 != s.y2) fail("a statement over more than one row");
        if (s.y1 < lastRow) fail("rows out of order");
        lastRow = s.y1;
        if (!line.plot && s.x1 == s.x2 && s.colour == kBlue) fail("a single blue cell written as a line");
    }
    ScreenGrid drawn{};
    std::string why;
    if (!test::drawStatements(read.statements(), drawn, &why)) violation("cannot draw", why);
    if (std::string diff = test::compareScreens(grid, drawn); !diff.empty())
        violation("drawn program differs from the grid", diff);
}

}  // namespace tavorin::fuzz
