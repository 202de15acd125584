// Program lines, their stored size and CAT records, against examples worked
// by hand from the calculator's token sizes.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cat_file.h"
#include "program.h"

using namespace tavorin;

namespace {

// Each line comes out closed by \r\n, so the expected strings hold a last line end that storedSize
// does not count.
std::string text(const std::vector<TokenLine>& lines, Spelling spelling = Spelling::Text) {
    std::ostringstream out;
    writeLines(out, lines, spelling);
    return out.str();
}

constexpr const char* kSetupText =
    "ClrGraph\r\nAxesOff\r\nGridOff\r\nLabelOff\r\nCoordOff\r\nViewWindow 1,127,0,1,63,0\r\n";
// 2 + 2 + 2 + 2 + 2, ViewWindow 1 + 9 digits + 5 commas, 5 line ends between.
constexpr std::size_t kSetupBytes = 30;

struct SizeCase {
    const char* what;
    std::vector<Statement> statements;
    bool setup;
    std::string lines;  // without the set-up's
    std::size_t bytes;
};

TEST(StoredSize, MatchesHandWorkedPrograms) {
    // With the set-up a row is written as 64 - row: 54 gives 10, and 60 to 63 gives 4 to 1.
    // Without it the row stands as it is. There a single blue cell is a Plot, but a green or
    // orange one is an F-Line with equal ends; with the set-up all three are PlotOn. The lone 1
    // added to kSetupBytes is the line end after ViewWindow.
    const SizeCase cases[] = {
        {"empty, no set-up", {}, false, "", 0},
        {"empty, set-up", {}, true, "", kSetupBytes},
        {"Plot, 1-digit numbers", {{kBlue, 5, 7, 5, 7}}, false, "Plot 5,7\r\n", 1 + 3},
        {"Plot, 3 and 2 digits", {{kBlue, 100, 34, 100, 34}}, false, "Plot 100,34\r\n", 1 + 6},
        {"F-Line", {{kBlue, 100, 34, 127, 34}}, false, "F-Line 100,34,127,34\r\n", 2 + 13},
        {"Green F-Line", {{kGreen, 5, 7, 9, 7}}, false, "Green F-Line 5,7,9,7\r\n", 2 + 2 + 7},
        {"Orange single cell as a line", {{kOrange, 40, 7, 40, 7}}, false, "Orange F-Line 40,7,40,7\r\n",
         2 + 2 + 9},
        {"two lines and the line end between",
         {{kBlue, 1, 1, 3, 1}, {kGreen, 5, 2, 5, 2}},
         false,
         "F-Line 1,1,3,1\r\nGreen F-Line 5,2,5,2\r\n",
         (2 + 7) + 1 + (2 + 2 + 7)},
        {"set-up: PlotOn, row 63 is y 1", {{kBlue, 5, 63, 5, 63}}, true, "PlotOn 5,1\r\n", kSetupBytes + 1 + 2 + 3},
        {"set-up: Orange PlotOn, row 1 is y 63",
         {{kOrange, 127, 1, 127, 1}},
         true,
         "Orange PlotOn 127,63\r\n",
         kSetupBytes + 1 + 2 + 2 + 6},
        {"set-up: Green PlotOn, 2 digits each", {{kGreen, 10, 54, 10, 54}}, true, "Green PlotOn 10,10\r\n",
         kSetupBytes + 1 + 2 + 2 + 5},
        {"set-up: a row", {{kBlue, 1, 1, 127, 1}}, true, "F-Line 1,63,127,63\r\n", kSetupBytes + 1 + 2 + 11},
        {"set-up: a column keeps its ends in order",
         {{kOrange, 9, 60, 9, 63}},
         true,
         "Orange F-Line 9,4,9,1\r\n",
         kSetupBytes + 1 + 2 + 2 + 7},
    };
    for (const SizeCase& c : cases) {
        const std::vector<TokenLine> lines = programLines(c.statements, c.setup);
        EXPECT_EQ(text(lines), (c.setup ? kSetupText : "") + c.lines) << c.what;
        EXPECT_EQ(storedSize(lines), c.bytes) << c.what;
        // The optimiser weighs a line by writtenSize: the writer's own count.
        for (const Spelling spelling : {Spelling::Text, Spelling::Cat})
            for (const TokenLine& line : lines) EXPECT_EQ(writtenSize(line, spelling), text({line}, spelling).size()) << c.what;
    }
}

TEST(StoredSize, TheTextWriterIsTheLineWriterWithoutSetup) {
    // The window's text of a grid holding only this run is the line's.
    const Statement s{kGreen, 3, 4, 9, 4};
    auto grid = std::make_unique<ScreenGrid>();
    for (int x = s.x1; x <= s.x2; ++x) (*grid)[x][s.y1] = s.colour;
    EXPECT_EQ(programText(*grid), text({statementLine(s, false)}));
    // The CAT spelling puts a backslash before each command word, the colour as well as F-Line,
    // and leaves the numbers alone.
    EXPECT_EQ(text({statementLine(s, false)}, Spelling::Cat), "\\Green \\F-Line 3,4,9,4\r\n");
    EXPECT_EQ(text({statementLine({kBlue, 3, 4, 3, 4}, false)}, Spelling::Cat), "\\Plot 3,4\r\n");
}

// Capacity is the stored size plus 3: the set-up's 30, a line end, 2 for Orange, 2 for PlotOn and
// 3 for "2,1" make 38, hence 41. The backslashes are not counted.
TEST(CatRecord, IsTheHeaderTheProgramAndEnd) {
    std::ostringstream out;
    writeCatRecord(out, "HOUSE", programLines({{kOrange, 2, 63, 2, 63}}, true));
    EXPECT_EQ(out.str(),
              "%Header Record\r\nFormat:TXT\r\nCommunication SW:0\r\nData Type:PG\r\n"
              "Capacity:41\r\nFile Name:HOUSE\r\nGroup Name:\r\nPassword:\r\nOption1:NL\r\n"
              "Option2:\r\nOption3:\r\nOption4:\r\n%Data Record\r\n"
              "\\ClrGraph\r\n\\AxesOff\r\n\\GridOff\r\n\\LabelOff\r\n\\CoordOff\r\n"
              "\\ViewWindow 1,127,0,1,63,0\r\n\\Orange \\PlotOn 2,1\r\n%End\r\n");

    std::ostringstream empty;
    // With no lines the capacity is the bare 3, and %End follows %Data Record with no blank line
    // between: 14 + 6 characters, the 20 compared below.
    writeCatRecord(empty, "E", {});
    EXPECT_NE(empty.str().find("Capacity:3\r\n"), std::string::npos);
    EXPECT_EQ(empty.str().substr(empty.str().size() - 20), "%Data Record\r\n%End\r\n");
}

// A name is 1 to 8 capital letters or digits, and a digit may come first.
TEST(ProgramNames, FollowTheRules) {
    const std::pair<const char*, bool> names[] = {
        {"A", true},         {"SAMPLE", true},    {"ABCDEFGH", true}, {"12345678", true},
        {"PIC2", true},      {"", false},         {"ABCDEFGHI", false}, {"sample", false},
        {"MY PIC", false},   {"MY-PIC", false},   {"PIC.", false},     {"\xc9T\xc9", false},
    };
    for (const auto& [name, ok] : names) EXPECT_EQ(isProgramName(name), ok) << '"' << name << '"';

    // Unusable characters go before the cut to 8, so "my-photo 2" keeps its digit. If nothing is
    // left the name is PICTURE. A lone \xc3 is not complete UTF-8 and is read as Latin-1, giving
    // A. One literal is split before its d, which would otherwise be read as part of the hex
    // escape.
    const std::pair<const char*, const char*> made[] = {
        {"sample", "SAMPLE"},         {"my-photo 2", "MYPHOTO2"}, {"Holidays2026", "HOLIDAYS"},
        {"", "PICTURE"},              {"---", "PICTURE"},         {"a.b_c", "ABC"},
        {"007", "007"},
        // Accented letters become their base letters, in UTF-8 (composed or
        // with combining marks) and in Latin-1; other scripts are dropped.
        {"\xc3\x89t\xc3\xa9 \xc3\xa0 Paris", "ETEAPARI"}, {"E\xcc\x81te\xcc\x81", "ETE"},
        {"\xc9t\xe9", "ETE"},       {"\xc5\x92uvre \xc3\x9f", "OEUVRESS"},
        {"\xc3\x97\xc3\xb7", "PICTURE"}, {"\xc5\x81\xc3\xb3" "d\xc5\xba", "LODZ"},
        {"\xe6\x9d\xb1\xe4\xba\xac 1", "1"}, {"\xc3", "A"},
    };
    for (const auto& [from, want] : made) {
        EXPECT_EQ(programNameFrom(from), want) << '"' << from << '"';
        EXPECT_TRUE(isProgramName(programNameFrom(from)));
    }
}

TEST(ProgramNames, AreMadeUniqueInOrder) {
    using Names = std::vector<std::string>;
    // Suffixes start at 2 and skip names already taken. In {A, A, A2} the second A takes A2, so
    // the third name becomes A22. A name too long for its number is shortened: the tenth PICTURE
    // becomes PICTUR10.
    const std::pair<Names, Names> cases[] = {
        {{"A", "B"}, {"A", "B"}},
        {{"A", "A", "A"}, {"A", "A2", "A3"}},
        {{"A", "A2", "A"}, {"A", "A2", "A3"}},
        {{"A", "A", "A2"}, {"A", "A2", "A22"}},
        {{"HOLIDAYS", "HOLIDAYS"}, {"HOLIDAYS", "HOLIDAY2"}},
        {Names(11, "PICTURE"),
         {"PICTURE", "PICTURE2", "PICTURE3", "PICTURE4", "PICTURE5", "PICTURE6", "PICTURE7", "PICTURE8",
          "PICTURE9", "PICTUR10", "PICTUR11"}},
    };
    for (const auto& [in, want] : cases) {
        const Names got = uniqueProgramNames(in);
        EXPECT_EQ(got, want) << ::testing::PrintToString(in);
        for (const std::string& n : got) EXPECT_TRUE(isProgramName(n)) << n;
    }
}

}  // namespace
