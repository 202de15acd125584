// The CAT reader checks Tavorin's transfer files, so it is checked here on
// hand-written files: it must read the published layout and refuse every
// departure from it.
#include "cat_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "program_reader.h"

namespace tavorin::test {
namespace {

// Builds a record from "%Header Record" through "%Data Record", so a caller adds just the program
// lines and "%End". Capacity is a string so that a test can pass one that is no number, such as
// "x", and the name goes in unchecked so that bad names can be tried.
std::string header(const std::string& capacity, const std::string& name) {
    return "%Header Record\r\nFormat:TXT\r\nCommunication SW:0\r\nData Type:PG\r\nCapacity:" + capacity +
           "\r\nFile Name:" + name +
           "\r\nGroup Name:\r\nPassword:\r\nOption1:NL\r\nOption2:\r\nOption3:\r\nOption4:\r\n%Data Record\r\n";
}

// Readies the screen for drawing, with ViewWindow last because ClrGraph would reset it. The 30
// stored bytes are 10 for the five short commands, 5 for the line ends between the six lines, and
// 15 for ViewWindow: 1 for its token and 14 for the characters of its numbers.
const std::string kSetup =
    "\\ClrGraph\r\n\\AxesOff\r\n\\GridOff\r\n\\LabelOff\r\n\\CoordOff\r\n\\ViewWindow 1,127,0,1,63,0\r\n";

// The set-up takes 30 bytes; then a line end and "\Green \F-Line 5,7,9,7"
// (2 + 2 + 7), a line end and "\PlotOn 1,63" (2 + 4); and 3.
const std::string kDrawing = header("52", "HOUSE2") + kSetup + "\\Green \\F-Line 5,7,9,7\r\n\\PlotOn 1,63\r\n%End\r\n";

TEST(CatReader, ReadsRecordsAndTheirTokens) {
    // Two records in one file show that reading goes on after the first "%End". Capacity 4 is 1
    // byte for Cls and the 3 counted on top of the lines.
    const CatFile file = readCatFile(header("4", "A") + "\\Cls\r\n%End\r\n" + kDrawing);
    ASSERT_TRUE(file) << file.error;
    ASSERT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.records[0].name, "A");
    EXPECT_EQ(file.records[0].capacity, 4u);
    EXPECT_EQ(file.records[1].name, "HOUSE2");
    ASSERT_EQ(file.records[1].lines.size(), 8u);
    EXPECT_EQ(file.records[1].lines[5].text(), "ViewWindow 1,127,0,1,63,0");
    EXPECT_EQ(file.records[1].lines[6].text(), "Green F-Line 5,7,9,7");
    EXPECT_EQ(file.records[1].lines[6].storedSize, 11u);
    EXPECT_EQ(file.records[1].lines[7].text(), "PlotOn 1,63");

    // A program with no lines still counts 3, and reads as a record with an empty list, not as a
    // fault.
    const CatFile empty = readCatFile(header("3", "E") + "%End\r\n");
    ASSERT_TRUE(empty) << empty.error;
    EXPECT_TRUE(empty.records[0].lines.empty());
}

TEST(CatReader, RefusesEveryDepartureFromTheLayout) {
    // A correct file that some cases below spoil in one place. Its program needs Capacity 4, so 3
    // and 5 test the size check from both sides.
    const std::string one = header("4", "A") + "\\Cls\r\n%End\r\n";
    const std::pair<const char*, std::string> bad[] = {
        {"nothing", ""},
        {"LF line ends", "%Header Record\nFormat:TXT\n"},
        {"no CR LF after %End", one.substr(0, one.size() - 2)},
        {"text after the last record", one + "x\r\n"},
        {"an empty line before %End", header("4", "A") + "\\Cls\r\n\r\n%End\r\n"},
        {"no %End", header("4", "A") + "\\Cls\r\n"},
        {"Capacity one short", header("3", "A") + "\\Cls\r\n%End\r\n"},
        {"Capacity one over", header("5", "A") + "\\Cls\r\n%End\r\n"},
        {"Capacity not a number", header("x", "A") + "\\Cls\r\n%End\r\n"},
        {"a small letter in the name", header("4", "a") + "\\Cls\r\n%End\r\n"},
        {"a name of nine", header("4", "ABCDEFGHI") + "\\Cls\r\n%End\r\n"},
        {"no name", header("4", "") + "\\Cls\r\n%End\r\n"},
        {"a name used twice", one + one},
        {"a header line changed", "%Header Record\r\nFormat:TXT\r\nCommunication SW:1\r\n"},
        {"a header line missing", "%Header Record\r\nCommunication SW:0\r\n"},
        {"the colour prefix without its blank", header("11", "A") + "\\Green\\F-Line 5,7,9,7\r\n%End\r\n"},
        {"the blank stripped at the end of a line", header("2", "A") + "\\Blue\r\n%End\r\n"},
        {"the older generation's Range", header("4", "A") + "\\Range 1\r\n%End\r\n"},
        {"a command as plain text", header("4", "A") + "Cls\r\n%End\r\n"},
        {"a leading zero", header("8", "A") + "\\Plot 01,2\r\n%End\r\n"},
        {"a comma at the end", header("8", "A") + "\\Plot 1,2,\r\n%End\r\n"},
        {"a token after the numbers", header("8", "A") + "\\Plot 1,2\\Cls\r\n%End\r\n"},
    };
    // Just the refusal is checked, not the message; the label tells which case got through.
    for (const auto& [why, text] : bad) EXPECT_FALSE(readCatFile(text)) << why;
}

TEST(CatReader, ReadsTextProgramsOfTheSameTokens) {
    std::string error;
    const auto lines = readTextProgram("ClrGraph\r\nViewWindow 1,127,0,1,63,0\r\nOrange PlotOn 4,5\r\n", error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].text(), "Orange PlotOn 4,5");
    // ClrGraph takes 2 and ViewWindow 15, with a line end after each; the last line takes 7, which
    // is 2 for each of its two tokens and 3 for "4,5". The extra 3 bytes of a Capacity are not
    // part of this sum.
    EXPECT_EQ(storedSize(lines), 2 + 1 + 15 + 1 + 7u);
    // In turn: a blank after a lone command, two blanks between tokens, a last line with no CR LF,
    // and a command outside the token set.
    for (const char* text : {"ClrGraph \r\n", "Green  F-Line 1,1,2,1\r\n", "PlotOn 1,1", "Range 1,2\r\n"}) {
        readTextProgram(text, error);
        EXPECT_NE(error, "") << text;
        // The loop shares one error string, so it is emptied lest the message for one text pass
        // for the next.
        error.clear();
    }
}

// Returns the first fault from reading or from running, or "" when both went well. A text that
// does not read returns before plots is written, so the caller's starting value stays.
std::string run(const std::string& program, ScreenGrid& grid, int* plots = nullptr) {
    std::string error;
    const auto lines = readTextProgram(program, error);
    if (!error.empty()) return error;
    const Run r = runProgram(lines, grid);
    if (plots) *plots = r.plots;
    return r.error;
}

const std::string kTextSetup = "ClrGraph\r\nAxesOff\r\nGridOff\r\nLabelOff\r\nCoordOff\r\nViewWindow 1,127,0,1,63,0\r\n";

TEST(CatReader, RunsProgramsThroughTheirViewWindow) {
    ScreenGrid grid{};
    int plots = -1;
    ASSERT_EQ(run(kTextSetup + "PlotOn 1,63\r\nGreen F-Line 127,1,127,3\r\nF-Line 3,32,5,32\r\nPlot 9,9\r\n", grid,
                  &plots),
              "");
    ScreenGrid want{};
    // With y 1 at the bottom of this window, column = x and row = 64 - y: PlotOn 1,63 lands on
    // [1][1], y 1 to 3 on rows 63 to 61, and Plot 9,9 on row 55. Lines without a colour word draw
    // in blue.
    want[1][1] = kBlue;
    want[127][61] = want[127][62] = want[127][63] = kGreen;
    want[3][32] = want[4][32] = want[5][32] = kBlue;
    want[9][55] = kBlue;
    EXPECT_EQ(compareScreens(want, grid), "");
    EXPECT_EQ(plots, 1);

    // Another window scales: x 1..64 over 127 columns, y 1..32 over 63 rows.
    ASSERT_EQ(run("ClrGraph\r\nAxesOff\r\nGridOff\r\nLabelOff\r\nCoordOff\r\nViewWindow 1,64,0,1,32,0\r\nPlotOn 2,31\r\n",
                  grid),
              "");
    // One unit is 126/63 = 2 columns and 62/31 = 2 rows. So x 2 gives column 1 + 2 = 3, and y 31,
    // one unit below the top, gives row 1 + 2 = 3.
    EXPECT_EQ(grid[3][3], kBlue);
}

TEST(CatReader, RefusesToDrawWithoutTheSetup) {
    // The positions are chosen to miss the pixels narrowly: y 64 would be row 0, and x 1 in a
    // window from 0 to 100 falls on column 1 + 126/100 = 2.26.
    const std::pair<const char*, std::string> bad[] = {
        {"no set-up at all", "PlotOn 1,1\r\n"},
        {"no ClrGraph", "AxesOff\r\nGridOff\r\nLabelOff\r\nCoordOff\r\nViewWindow 1,127,0,1,63,0\r\nPlotOn 1,1\r\n"},
        {"axes left on", "ClrGraph\r\nGridOff\r\nLabelOff\r\nCoordOff\r\nViewWindow 1,127,0,1,63,0\r\nPlotOn 1,1\r\n"},
        {"ClrGraph after the window resets it",
         "AxesOff\r\nGridOff\r\nLabelOff\r\nCoordOff\r\nViewWindow 1,127,0,1,63,0\r\nClrGraph\r\nPlotOn 1,1\r\n"},
        {"off the screen", kTextSetup + "PlotOn 1,64\r\n"},
        {"column 0", kTextSetup + "F-Line 0,5,3,5\r\n"},
        {"between pixels", "ClrGraph\r\nAxesOff\r\nGridOff\r\nLabelOff\r\nCoordOff\r\nViewWindow 0,100,0,1,63,0\r\nPlotOn 1,1\r\n"},
        {"a diagonal", kTextSetup + "F-Line 1,1,2,2\r\n"},
        {"a coloured Plot", kTextSetup + "Green Plot 1,1\r\n"},
        {"too few numbers", kTextSetup + "F-Line 1,1,2\r\n"},
        {"a window upside down", "ClrGraph\r\nAxesOff\r\nGridOff\r\nLabelOff\r\nCoordOff\r\nViewWindow 1,127,0,63,1,0\r\nPlotOn 1,1\r\n"},
    };
    for (const auto& [why, text] : bad) {
        ScreenGrid grid{};
        EXPECT_NE(run(text, grid), "") << why;
    }
}

}  // namespace
}  // namespace tavorin::test
