// The reader is what other tests trust to tell them what a program draws, so
// it must refuse every malformed line rather than guess.
#include "program_reader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tavorin::test {
namespace {

TEST(ProgramReader, ReadsEveryStatementForm) {
    const ReadResult r = readProgram(
        "Plot 1,1\r\nF-Line 10,7,12,7\r\nGreen F-Line 40,7,40,7\r\n"
        "Orange F-Line 100,63,101,63\r\nF-Line 5,2,5,9\r\n");
    ASSERT_TRUE(r) << r.error;
    ASSERT_EQ(r.lines.size(), 5u);
    const std::vector<Statement> expected{{kBlue, 1, 1, 1, 1},
                                          {kBlue, 10, 7, 12, 7},
                                          {kGreen, 40, 7, 40, 7},
                                          {kOrange, 100, 63, 101, 63},
                                          {kBlue, 5, 2, 5, 9}};
    EXPECT_EQ(r.statements(), expected);
    EXPECT_TRUE(r.lines[0].plot);
    EXPECT_FALSE(r.lines[2].plot);
    EXPECT_TRUE(readProgram(""));
}

TEST(ProgramReader, RefusesMalformedLines) {
    const char* const bad[] = {
        "Plot 1,1",                  // no line end
        "Plot 1,1\n",                // LF only
        "Plot 1,1\r\r\n",            // stray CR
        "Plot 1,1\nPlot 2,2\r\n",    // LF inside
        "plot 1,1\r\n",              // case
        "Plot  1,1\r\n",             // two spaces
        "Plot 1, 1\r\n",             // space inside
        "Plot 01,1\r\n",             // leading zero
        "Plot -1,1\r\n",             // sign
        "Plot 1000,1\r\n",           // four digits
        "Plot 1,1,1\r\n",            // too many
        "F-Line 1,1,2\r\n",          // too few
        "F-Line 1,1,2,2\r\n",        // diagonal
        "Blue F-Line 1,1,2,1\r\n",   // no such colour word
        "Green Plot 1,1\r\n",        // no such form
        "\r\n",                      // empty line
        "Plot 1,1 \r\n",             // trailing space
    };
    for (const char* text : bad) EXPECT_FALSE(readProgram(text)) << '"' << text << '"';

    const ReadResult r = readProgram("Plot 1,1\r\nPlot 2,x\r\n");
    EXPECT_EQ(r.error.rfind("line 2: ", 0), 0u) << r.error;
}

TEST(ProgramReader, ChecksStatementsAgainstTheScreen) {
    struct Case {
        Statement s;
        bool ok;
    };
    const Case cases[] = {
        {{kBlue, 1, 1, 127, 1}, true},     {{kOrange, 1, 63, 1, 63}, true},
        {{kGreen, 3, 1, 3, 63}, true},     {{kBlue, 0, 1, 1, 1}, false},
        {{kBlue, 127, 1, 128, 1}, false},  {{kBlue, 1, 0, 1, 1}, false},
        {{kBlue, 1, 63, 1, 64}, false},    {{kBlue, 5, 1, 4, 1}, false},
        {{kBlue, 1, 5, 1, 4}, false},      {{kBlank, 1, 1, 1, 1}, false},
        {{4, 1, 1, 1, 1}, false},          {{kBlue, 1, 1, 2, 2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkStatement(c.s).empty(), c.ok)
            << c.s.colour << ' ' << c.s.x1 << ',' << c.s.y1 << ',' << c.s.x2 << ',' << c.s.y2;
}

TEST(ProgramReader, DrawsLaterStatementsOverEarlierOnes) {
    ScreenGrid grid{};
    ASSERT_EQ(drawProgram("F-Line 1,2,4,2\r\nGreen F-Line 3,1,3,3\r\n", grid), "");
    ScreenGrid expected{};
    expected[1][2] = expected[2][2] = expected[4][2] = kBlue;
    expected[3][1] = expected[3][2] = expected[3][3] = kGreen;
    EXPECT_EQ(compareScreens(expected, grid), "");

    expected[4][2] = kBlank;
    EXPECT_EQ(compareScreens(expected, grid), "cell (4, 2): expected blank, drawn blue");
    EXPECT_NE(drawProgram("Plot 128,1\r\n", grid), "");
}

// What programText writes, read and drawn back, is the grid's screen; the
// margin cells (column 128, row 64) play no part.
TEST(ProgramReader, RoundTripsTheWriter) {
    ScreenGrid grid{};
    unsigned seed = 12345;
    for (int x = 0; x < kGridColumns; ++x)
        for (int y = 0; y < kGridRows; ++y) {
            seed = seed * 1103515245u + 12345u;
            grid[x][y] = static_cast<ColourCode>((seed >> 16) % 4);
        }
    const std::string text = programText(grid);
    ScreenGrid drawn{};
    ASSERT_EQ(drawProgram(text, drawn), "");
    EXPECT_EQ(compareScreens(grid, drawn), "");
}

}  // namespace
}  // namespace tavorin::test
