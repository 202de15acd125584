/*
 * Checks the program text written for a grid, from a single row up to whole random screens. A
 * table of runs goes through writeRowCode, programLines and writeLines; the later tests hold
 * makeProgramFile and programText to expected bytes and to each other. The random test closes the
 * circle by drawing the text on a fresh grid and comparing the cells. Grids are larger than the
 * screen, so several cases colour the margins to see that nothing outside columns 1 to 127 and
 * rows 1 to 63 gets into the program.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program_reader.h"
#include "tavorin/tavorin.h"
#include "program.h"
#include "screen_grid.h"

using namespace tavorin;

namespace {

// A run of one colour in row 7: columns from..to.
struct Run {
    // Both ends are included and columns count from 1; 128 is allowed here although it lies beyond
    // the screen's last column.
    int from, to;
    ColourCode colour;
};

struct RowCase {
    const char* name;
    std::vector<Run> runs;
    std::vector<std::string> statements;  // without their line ends
};

// The last statement gets its line end too, and an empty list gives an empty string, which is what
// a blank row must produce.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// The rules the table fixes: a lone blue cell is a Plot, while a lone green or orange one is an
// F-Line with equal ends. One blank cell is enough to end a run; it is never bridged. Column 128
// is cut off before the statement is chosen, so blue 120-128 ends at 127, blue 127-128 shrinks to
// a Plot, and a run only in 128 gives nothing.
const RowCase kRowCases[] = {
    {"empty row", {}, {}},
    {"single blue at 1", {{1, 1, kBlue}}, {"Plot 1,7"}},
    {"single blue at 127", {{127, 127, kBlue}}, {"Plot 127,7"}},
    {"single green", {{40, 40, kGreen}}, {"Green F-Line 40,7,40,7"}},
    {"single orange", {{40, 40, kOrange}}, {"Orange F-Line 40,7,40,7"}},
    {"blue 10-20", {{10, 20, kBlue}}, {"F-Line 10,7,20,7"}},
    {"blue 7-8", {{7, 8, kBlue}}, {"F-Line 7,7,8,7"}},
    {"green 30-35", {{30, 35, kGreen}}, {"Green F-Line 30,7,35,7"}},
    {"orange 50-52", {{50, 52, kOrange}}, {"Orange F-Line 50,7,52,7"}},
    {"blue green orange",
     {{10, 12, kBlue}, {13, 15, kGreen}, {16, 18, kOrange}},
     {"F-Line 10,7,12,7", "Green F-Line 13,7,15,7", "Orange F-Line 16,7,18,7"}},
    {"orange green blue",
     {{10, 12, kOrange}, {13, 15, kGreen}, {16, 18, kBlue}},
     {"Orange F-Line 10,7,12,7", "Green F-Line 13,7,15,7", "F-Line 16,7,18,7"}},
    {"alternating singles",
     {{10, 10, kBlue}, {11, 11, kGreen}, {12, 12, kBlue}, {13, 13, kGreen}},
     {"Plot 10,7", "Green F-Line 11,7,11,7", "Plot 12,7", "Green F-Line 13,7,13,7"}},
    {"one blank inside a run",
     {{10, 12, kBlue}, {14, 16, kBlue}},
     {"F-Line 10,7,12,7", "F-Line 14,7,16,7"}},
    {"two blanks inside a run",
     {{10, 12, kBlue}, {15, 17, kBlue}},
     {"F-Line 10,7,12,7", "F-Line 15,7,17,7"}},
    {"blue every other column",
     {{10, 10, kBlue}, {12, 12, kBlue}, {14, 14, kBlue}},
     {"Plot 10,7", "Plot 12,7", "Plot 14,7"}},
    {"blank between colours",
     {{10, 12, kBlue}, {14, 16, kGreen}},
     {"F-Line 10,7,12,7", "Green F-Line 14,7,16,7"}},
    {"across the picture", {{1, 126, kBlue}}, {"F-Line 1,7,126,7"}},
    {"whole screen row", {{1, 127, kBlue}}, {"F-Line 1,7,127,7"}},
    {"into column 128", {{120, 128, kBlue}}, {"F-Line 120,7,127,7"}},
    {"all 128 columns", {{1, 128, kBlue}}, {"F-Line 1,7,127,7"}},
    {"127 and 128", {{127, 128, kBlue}}, {"Plot 127,7"}},
    {"green only in 128", {{128, 128, kGreen}}, {}},
    {"blue only in 128", {{128, 128, kBlue}}, {}},
    {"126 blue, 127 green, 128 green",
     {{126, 126, kBlue}, {127, 128, kGreen}},
     {"Plot 126,7", "Green F-Line 127,7,127,7"}},
};

TEST(WriteRowCode, RowCases) {
    for (const auto& c : kRowCases) {
        // A new grid for each case keeps the runs of one case out of the next.
        auto grid = std::make_unique<ScreenGrid>();
        for (const auto& r : c.runs)
            for (int x = r.from; x <= r.to; ++x) (*grid)[x][7] = r.colour;
        std::vector<Statement> row;
        writeRowCode(*grid, 7, row);
        std::ostringstream out;
        writeLines(out, programLines(row, false), Spelling::Text);
        EXPECT_EQ(out.str(), joinLines(c.statements)) << c.name;
        // Counted on the row itself, because the text alone would not show a statement that was
        // lost or joined on its way through programLines.
        EXPECT_EQ(row.size(), c.statements.size()) << c.name;
    }
}

TEST(WriteProgram, RowsInOrderWithCrLf) {
    auto grid = std::make_unique<ScreenGrid>();
    for (int x = 1; x <= 3; ++x) (*grid)[x][1] = kBlue;
    (*grid)[5][2] = kGreen;
    (*grid)[100][63] = kOrange;
    (*grid)[101][63] = kOrange;
    const ProgramFile program = makeProgramFile(screenOf(*grid), {});
    EXPECT_EQ(program.statements, 3);
    const std::string want =
        "F-Line 1,1,3,1\r\nGreen F-Line 5,2,5,2\r\nOrange F-Line 100,63,101,63\r\n";
    EXPECT_EQ(program.bytes, want);
    EXPECT_EQ(programText(*grid), want);
    // With the two bytes of each line end, the lines take 16 + 22 + 29 = 67 bytes.
    EXPECT_EQ(program.bytes.size(), 67u);
}

// The window's grid: its margins are never written.
TEST(WriteProgram, MarginRowsAndColumnsAreNeverWritten) {
    auto grid = std::make_unique<ScreenGrid>();
    for (int x = 0; x < kGridColumns; ++x) {
        (*grid)[x][0] = kBlue;
        (*grid)[x][64] = kGreen;
        (*grid)[x][65] = kOrange;
    }
    for (int y = 0; y < kGridRows; ++y) {
        (*grid)[0][y] = kBlue;
        (*grid)[128][y] = kOrange;
    }
    // The cells of the screen proper are all still blank, so any statement here could only come
    // from a margin.
    const ProgramFile program = makeProgramFile(*grid, {});
    EXPECT_EQ(program.statements, 0);
    EXPECT_EQ(program.bytes, "");
}

TEST(WriteProgram, FullScreenIsOneLinePerRow) {
    auto grid = std::make_unique<ScreenGrid>();
    // The margins are filled as well, so a run that leaked into them would start at 0 or end at
    // 128 instead of 1 and 127.
    for (auto& column : *grid) column.fill(kGreen);
    const ProgramFile program = makeProgramFile(screenOf(*grid), {});
    EXPECT_EQ(program.statements, 63);
    std::istringstream in(program.bytes);
    std::string line;
    for (int y = 1; y <= 63; ++y) {
        ASSERT_TRUE(std::getline(in, line));
        // getline removes the line feed but leaves the carriage return, so the expected line ends
        // in one.
        EXPECT_EQ(line, "Green F-Line 1," + std::to_string(y) + ",127," + std::to_string(y) + "\r");
    }
    EXPECT_FALSE(std::getline(in, line));
}

}  // namespace

namespace {

// Random grids of every density, margins included: the program drawn back
// must give exactly the screen cells, and no two statements of a row may
// touch with the same colour (each run is maximal). programText and the
// command line's default program file give the same bytes.
TEST(WriteProgram, DrawsBackExactlyTheScreenCells) {
    // The fixed seed makes a failure repeatable, and the round number in the messages tells which
    // grid it was.
    std::mt19937 rng(20261220);
    for (int round = 0; round < 200; ++round) {
        auto grid = std::make_unique<ScreenGrid>();
        const int blankWeight = round % 8;  // from dense colour to mostly blank
        std::uniform_int_distribution<int> pick(0, 3 + blankWeight);
        // Draws up to blankWeight become 0, which is blank. With weight 0 the draw is 0..3 and one
        // cell in four is blank; with weight 7 it is 0..10, and the eight values 0..7 make 8 cells
        // in 11 blank.
        for (auto& column : *grid)
            for (auto& cell : column) cell = std::max(0, pick(rng) - blankWeight);
        const std::string text = programText(*grid);
        // The window's text and the command line's default file are one program.
        const ProgramFile file = makeProgramFile(screenOf(*grid), {});
        ASSERT_EQ(file.bytes, text) << "round " << round;
        EXPECT_EQ(file.statements, static_cast<int>(rowStatements(*grid).size())) << "round " << round;

        auto drawn = std::make_unique<ScreenGrid>();
        ASSERT_EQ(test::drawProgram(text, *drawn), "") << "round " << round;
        // The random margins are coloured in grid but not in drawn, so this comparison has to
        // cover the screen cells alone.
        ASSERT_EQ(test::compareScreens(*grid, *drawn), "") << "round " << round;

        const auto read = test::readProgram(text);
        const auto statements = read.statements();
        // Starting at 1 gives each statement a predecessor; a program with no statement or just
        // one has no pair to check.
        for (std::size_t i = 1; i < statements.size(); ++i) {
            const auto& a = statements[i - 1];
            const auto& b = statements[i];
            // A run split in two, such as 10-12 and 13-15 in one colour, would draw the same cells
            // and pass the comparison above, so it needs its own check.
            EXPECT_FALSE(a.y1 == b.y1 && a.colour == b.colour && a.x2 + 1 == b.x1)
                << "round " << round << ": runs at " << a.x2 << " and " << b.x1 << " should be one";
        }
    }
}

}  // namespace
