/*
 * Judges generated programs by reading them back and replaying them onto an empty grid, then
 * comparing the result with the grid they were made from. Both checks parse first, then test the
 * structure, then draw and compare. Every failure goes through violation, which does not return,
 * so each step can rely on those before it. One check takes the finished text and its reported
 * count from the caller; the other builds its CAT record from the grid itself.
 */
#include "invariants.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cat_file.h"
#include "cat_reader.h"
#include "program.h"
#include "program_reader.h"

namespace tavorin::fuzz {

void violation(const char* what, std::string_view detail) {
    // A string_view need not end in a null byte, so the length is passed as the precision, which
    // printf takes as an int.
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
    // Rows may repeat but not go back: 3, 3, 5 passes, while 5, 3 fails at the second statement.
    int lastRow = 0;
    for (const test::ProgramLine& line : read.lines) {
        const Statement& s = line.statement;
        auto fail = [&s](const char* what) {
            violation(what, std::to_string(s.x1) + "," + std::to_string(s.y1) + "," +
                                std::to_string(s.x2) + "," + std::to_string(s.y2));
        };
        // checkStatement answers with an empty string when it has no complaint.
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

void requireCatRecordMatches(const ScreenGrid& grid) {
    std::ostringstream out;
    writeCatRecord(out, "FUZZ", programLines(rowStatements(grid), true));
    const test::CatFile file = test::readCatFile(out.str());
    if (!file) violation("CAT record does not read back", file.error);
    // Exactly one record must be present before records[0] is used below.
    if (file.records.size() != 1) violation("CAT record count", std::to_string(file.records.size()));
    ScreenGrid drawn{};
    // Runs the lines read back from the record, not those handed to the writer, so a line altered
    // in writing shows up in the comparison.
    const test::Run run = test::runProgram(file.records[0].lines, drawn);
    if (!run.error.empty()) violation("CAT program does not run", run.error);
    if (run.plots != 0) violation("a Plot in a program with the set-up");
    if (std::string diff = test::compareScreens(grid, drawn); !diff.empty())
        violation("CAT program draws another screen", diff);
}

}  // namespace tavorin::fuzz
