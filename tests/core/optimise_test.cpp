/*
 * Tests that the optimiser turns a screen grid into the shortest drawing program that still gives
 * the same picture. Grids come from hand-written cells, patterns, seeded random fills and sampled
 * pictures, and most of these pass through one shared checker, which reads the program text back,
 * redraws it and compares it with the default program. Tiny windows are instead compared with a
 * brute-force search over sets of runs, once by text length and once by the size stored from a CAT
 * file. The last test sends an optimised program through the file replacement and compares the
 * bytes on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cat_reader.h"
#include "optimise.h"
#include "statement_bound.h"
#include "program_reader.h"
#include "replace_file.h"
#include "screen_grid.h"
#include "picture.h"
#include "tavorin/tavorin.h"
#include "temp_folder.h"

using namespace tavorin;

namespace {

using GridPtr = std::unique_ptr<ScreenGrid>;

// make_unique value-initialises the grid, so the cells a test does not set have a known start
// value; the tests rely on that being blank.
GridPtr blankGrid() { return std::make_unique<ScreenGrid>(); }

std::string optimisedText(const ScreenGrid& grid) { return makeProgramFile(screenOf(grid), {.optimise = true}).bytes; }

std::string defaultText(const ScreenGrid& grid) { return programText(grid); }

// Splits at CR LF and drops the line ends. A tail without one is kept but marked, so "a\r\nb"
// gives "a" and "b<no CR LF>", and a program with a missing line end cannot match an expected
// list. Empty text gives an empty list.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// Measures a statement by writing it out, line end included: "Plot 10,7" costs 9 + 2 = 11 bytes.
// The lengths in the exhaustive search can therefore be summed and compared directly with the size
// of a whole program.
std::size_t statementBytes(const Statement& s) {
    std::ostringstream out;
    writeLine(out, statementLine(s, false), Spelling::Text);
    return out.str().size();
}

// Everything an optimised program must be, checked against the default
// program of the same grid: read back and drawn, it gives the default
// program's screen; every statement lies on cells of its own colour (so the
// order of drawing cannot matter); it meets the proved minimum; it comes in
// order of first cell; and it is never longer than the default program.
void expectSoundProgram(const ScreenGrid& grid, const std::string& what) {
    SCOPED_TRACE(what);
    const std::string text = optimisedText(grid);
    const std::string baseline = defaultText(grid);

    const test::ReadResult read = test::readProgram(text);
    // A failed ASSERT leaves only this function, not the test that called it. A caller that loops
    // has to look at the failure state itself if it wants to stop.
    ASSERT_TRUE(read) << read.error;
    const std::vector<Statement> statements = read.statements();
    // The text must hold the very statements the optimiser returned, in the same order, so the
    // checks below on what was read also speak for optimiseStatements.
    EXPECT_EQ(statements, optimiseStatements(grid));

    auto drawn = blankGrid(), expected = blankGrid();
    ASSERT_EQ(test::drawProgram(text, *drawn), "");
    ASSERT_EQ(test::drawProgram(baseline, *expected), "");
    EXPECT_EQ(test::compareScreens(*expected, *drawn), "");

    for (std::size_t i = 0; i < statements.size(); ++i) {
        const Statement& s = statements[i];
        // Comes before the cell loops because they use the statement's coordinates as grid
        // indices.
        ASSERT_EQ(test::checkStatement(s), "") << "statement " << i + 1;
        for (int x = s.x1; x <= s.x2; ++x)
            for (int y = s.y1; y <= s.y2; ++y)
                ASSERT_EQ(grid[x][y], s.colour) << "statement " << i + 1 << " crosses (" << x << ", " << y << ")";
        // A single blue cell is a Plot, as the default program writes it.
        const bool single = s.x1 == s.x2 && s.y1 == s.y2;
        // Uses one index for statements and lines, which holds because this program has one line
        // per statement and no set-up lines.
        EXPECT_EQ(read.lines[i].plot, single && s.colour == kBlue) << "statement " << i + 1;
        if (i > 0) {
            const Statement& p = statements[i - 1];
            // Compares row first, then column, then horizontal before vertical, as false sorts
            // below true. From cell 50,20 the bar to 53,20 has the key (20, 50, false) and comes
            // before the column to 50,24 with (20, 50, true). The strict comparison also rejects a
            // statement that appears twice.
            EXPECT_LT(std::make_tuple(p.y1, p.x1, p.y2 > p.y1), std::make_tuple(s.y1, s.x1, s.y2 > s.y1))
                << "statements " << i << " and " << i + 1 << " out of order";
        }
    }

    EXPECT_EQ(static_cast<int>(statements.size()), test::minimumStatementCount(grid));
    // The default program has one statement to a line, so its line feeds count its statements.
    const auto defaultStatements = static_cast<std::size_t>(std::count(baseline.begin(), baseline.end(), '\n'));
    EXPECT_LE(statements.size(), defaultStatements);
}

// ---- Exact programs for small screens ------------------------------------

struct Cell {
    int x, y;
    ColourCode colour;
};

struct ExactCase {
    const char* name;
    // Set in list order, so a later cell overwrites an earlier one at the same place. Coordinates
    // may reach column 128 and row 64, which the grid stores although they are not drawn.
    std::vector<Cell> cells;
    std::vector<std::string> statements;  // without their line ends
};

class OptimiseExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(OptimiseExact, WritesTheShortestProgram) {
    const ExactCase& c = GetParam();
    auto grid = blankGrid();
    for (const Cell& cell : c.cells) (*grid)[cell.x][cell.y] = cell.colour;
    EXPECT_EQ(lines(optimisedText(*grid)), c.statements);
    expectSoundProgram(*grid, c.name);
}

// Both ends are included, and when both coordinates differ the result is a filled block: 20,30 to
// 22,31 gives six cells. Ends given in descending order give no cells.
std::vector<Cell> line(int x1, int y1, int x2, int y2, ColourCode colour) {
    std::vector<Cell> out;
    for (int x = x1; x <= x2; ++x)
        for (int y = y1; y <= y2; ++y) out.push_back({x, y, colour});
    return out;
}

std::vector<Cell> join(std::initializer_list<std::vector<Cell>> parts) {
    std::vector<Cell> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptimiseExact,
    ::testing::Values(
        ExactCase{"empty", {}, {}},
        ExactCase{"single blue cell", {{10, 7, kBlue}}, {"Plot 10,7"}},
        ExactCase{"single green cell", {{40, 7, kGreen}}, {"Green F-Line 40,7,40,7"}},
        ExactCase{"single orange cell at the corner", {{127, 63, kOrange}}, {"Orange F-Line 127,63,127,63"}},
        ExactCase{"vertical blue line", line(10, 5, 10, 7, kBlue), {"F-Line 10,5,10,7"}},
        ExactCase{"vertical green line across the screen", line(1, 1, 1, 63, kGreen), {"Green F-Line 1,1,1,63"}},
        ExactCase{"horizontal line stays horizontal", line(3, 4, 9, 4, kOrange), {"Orange F-Line 3,4,9,4"}},
        // The vertical bar starts a row above the horizontal one.
        ExactCase{"plus sign",
                  join({line(9, 10, 11, 10, kBlue), line(10, 9, 10, 11, kBlue)}),
                  {"F-Line 10,9,10,11", "F-Line 9,10,11,10"}},
        // Two statements either way; the lone cell below the bar is the
        // shorter "Plot" rather than a two-cell column.
        ExactCase{"blue bar with a foot: a point is shorter",
                  join({line(10, 5, 12, 5, kBlue), {{12, 6, kBlue}}}),
                  {"F-Line 10,5,12,5", "Plot 12,6"}},
        // Green has no point form: the column 12,9..12,10 is a byte shorter
        // than the one-cell line 12,10,12,10.
        ExactCase{"green bar with a foot: the column is shorter",
                  join({line(10, 9, 12, 9, kGreen), {{12, 10, kGreen}}}),
                  {"Green F-Line 10,9,12,9", "Green F-Line 12,9,12,10"}},
        ExactCase{"block three wide, two tall: rows",
                  line(20, 30, 22, 31, kBlue),
                  {"F-Line 20,30,22,30", "F-Line 20,31,22,31"}},
        ExactCase{"block two wide, three tall: columns",
                  line(20, 30, 21, 32, kBlue),
                  {"F-Line 20,30,20,32", "F-Line 21,30,21,32"}},
        // Colours never share a statement, and one colour's run stops at another's cell.
        ExactCase{"column of three colours",
                  join({line(5, 1, 5, 2, kBlue), line(5, 3, 5, 4, kGreen), line(5, 5, 5, 6, kOrange)}),
                  {"F-Line 5,1,5,2", "Green F-Line 5,3,5,4", "Orange F-Line 5,5,5,6"}},
        ExactCase{"a horizontal and a vertical statement from one cell",
                  join({line(50, 20, 53, 20, kBlue), line(50, 21, 50, 24, kBlue)}),
                  {"F-Line 50,20,53,20", "F-Line 50,20,50,24"}},
        ExactCase{"column 128 and row 64 are not on the screen",
                  join({line(128, 1, 128, 64, kBlue), line(1, 64, 128, 64, kGreen), {{127, 63, kBlue}}}),
                  {"Plot 127,63"}}),
    [](const auto& test) {
        std::string name = test.param.name;
        // GoogleTest accepts only letters, digits and underscores in a parameter's name and needs
        // the names to be distinct, so two cases must not differ in punctuation alone. The cast
        // matters because isalnum is undefined for negative char values.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// ---- Whole screens --------------------------------------------------------

struct ScreenCase {
    const char* name;
    std::function<ColourCode(int x, int y)> cell;
};

class OptimiseScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(OptimiseScreen, DrawsTheDefaultScreenInTheFewestStatements) {
    auto grid = blankGrid();
    // Fills just the sampled area, with coordinates from 1; cells outside it stay as blankGrid
    // left them.
    for (int x = 1; x <= kSampledColumns; ++x)
        for (int y = 1; y <= kSampledRows; ++y) (*grid)[x][y] = GetParam().cell(x, y);
    expectSoundProgram(*grid, GetParam().name);
}

// The patterns pull the choice of runs in different directions. In both checkerboards no two
// side-by-side or stacked cells share a colour, so each inked cell needs its own statement; in the
// three-colour one the code changes by 1 along a row and by 2 down a column, modulo 4. Grid lines
// cross, so a crossing cell lies in a long row and a long column at once.
INSTANTIATE_TEST_SUITE_P(
    Patterns, OptimiseScreen,
    ::testing::Values(
        ScreenCase{"all_blue", [](int, int) { return kBlue; }},
        ScreenCase{"checkerboard", [](int x, int y) { return (x + y) % 2 ? kBlue : kBlank; }},
        ScreenCase{"three_colour_checkerboard", [](int x, int y) { return (x + 2 * y) % 4; }},
        ScreenCase{"vertical_stripes", [](int x, int) { return x % 3 == 0 ? kGreen : kBlank; }},
        ScreenCase{"grid_lines", [](int x, int y) { return x % 8 == 0 || y % 6 == 0 ? kBlue : kBlank; }},
        ScreenCase{"staircase", [](int x, int y) { return (x / 3 + y / 2) % 2 ? kOrange : kBlank; }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(OptimiseRandom, RandomGridsAtEveryDensity) {
    std::mt19937 rng(20240517);
    for (int trial = 0; trial < 60; ++trial) {
        const bool colour = trial % 2 == 1;
        // The integer division pairs the trials: 0 and 1 both use density 0.05, and 58 and 59 both
        // use 0.95. Within each pair the even trial is blue only and the odd one mixes colours.
        const double density = 0.05 + 0.9 * (trial / 2) / 29.0;
        std::bernoulli_distribution filled(density);
        std::uniform_int_distribution<ColourCode> code(kBlue, kOrange);
        auto grid = blankGrid();
        for (int x = 1; x <= kSampledColumns; ++x)
            for (int y = 1; y <= kSampledRows; ++y)
                if (filled(rng)) (*grid)[x][y] = colour ? code(rng) : kBlue;
        expectSoundProgram(*grid, "trial " + std::to_string(trial));
        // The checker's ASSERTs return only from the checker, so without this line a single fault
        // could be reported again for every later trial.
        if (HasFatalFailure() || HasFailure()) return;
    }
}

// Pictures as the converter sees them: drawn, sampled and classified in both
// modes, so that the grids have the runs and edges of real pictures.
using PixelFunction = std::function<Rgb(int x, int y)>;

struct PictureCase {
    const char* name;
    PixelFunction pixel;
};

class OptimisePicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(OptimisePicture, DrawsTheDefaultScreenInBothModes) {
    auto picture = std::make_unique<Picture>();
    // The picture is stored row by row and its coordinates start at 0, unlike the grid's, which
    // start at 1.
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) (*picture)[y * kPictureWidth + x] = GetParam().pixel(x, y);
    // Sampled once and classified twice, so both modes start from the same samples.
    auto samples = std::make_unique<SampleBuffer>();
    samplePicture(*picture, *samples);
    for (const DisplayMode mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
        auto grid = blankGrid();
        classifyCells(*samples, {.mode = mode}, *grid);
        expectSoundProgram(*grid, std::string(GetParam().name) +
                                      (mode == DisplayMode::Colour ? " colour" : " monochrome"));
    }
}

// Clamps before converting, since converting a double outside the byte's range is undefined. In
// the shaded picture v = 260 makes 255 - v = -5, which becomes 0. Fractions are cut off, not
// rounded.
std::uint8_t clampByte(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

INSTANTIATE_TEST_SUITE_P(
    Pictures, OptimisePicture,
    ::testing::Values(
        PictureCase{"rings",
                    [](int x, int y) {
                        // Doubling the vertical distance makes the rings ellipses twice as wide as
                        // they are tall: r = 20 lies 20 columns or 10 rows from the centre. Ink
                        // covers 2 units out of every 9 of r.
                        const double r = std::hypot(x - 63.0, (y - 31.0) * 2.0);
                        const bool ink = static_cast<int>(r) % 9 < 2;
                        return ink ? Rgb{20, 20, 20} : Rgb{250, 250, 250};
                    }},
        PictureCase{"shaded_photo",
                    [](int x, int y) {
                        // The last term adds 0 to 48 in a pattern that changes from pixel to
                        // pixel, which breaks the smooth waves into short runs.
                        const double v = 128 + 90 * std::sin(x / 9.0) * std::cos(y / 7.0) + ((x * 7 + y * 13) % 17) * 3;
                        return Rgb{clampByte(v * 1.1), clampByte(v * 0.8 + 40), clampByte(255 - v)};
                    }},
        PictureCase{"colour_bands",
                    [](int x, int y) {
                        static const Rgb bands[] = {{0, 0, 0}, {40, 200, 40}, {250, 150, 30}, {255, 255, 255}};
                        // Each band is 11 pixels wide and moves one pixel to the left every three
                        // rows, so its edges are slanted steps.
                        return bands[((x + y / 3) / 11) % 4];
                    }},
        PictureCase{"diagonal_strokes",
                    [](int x, int y) { return (x + 2 * y) % 13 < 2 || (x - y + 63) % 21 == 0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255}; }}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Against an exhaustive search -----------------------------------------

// Tiny screens inside a window of w x h cells. The runs are found here afresh,
// every set of runs of a colour is tried, and the best is the fewest
// statements, then the fewest bytes. Colours are searched apart since no run
// draws a cell of another colour.
struct Best {
    int statements = 0;
    std::size_t bytes = 0;
};

using BytesOf = std::function<std::size_t(const Statement&)>;

// The window must hold every inked cell of the grid, since cells outside it are not seen, and at
// most 32 cells, since a set of cells is kept in a 32-bit mask.
Best exhaustiveBest(const ScreenGrid& grid, int left, int top, int w, int h,
                    const BytesOf& bytesOf = statementBytes) {
    Best total;
    for (const ColourCode colour : {kBlue, kGreen, kOrange}) {
        // Numbers the window's cells row by row: with left = 7, top = 7 and w = 4, cell 8,9 is bit
        // 2 * 4 + 1 = 9.
        auto bit = [&](int x, int y) { return std::uint32_t{1} << ((y - top) * w + (x - left)); };
        // Tests the window before reading the grid, because the run search asks about neighbours
        // one step outside it. A run also ends at the window's edge.
        auto is = [&](int x, int y) {
            return x >= left && x < left + w && y >= top && y < top + h && grid[x][y] == colour;
        };
        std::uint32_t all = 0;
        std::vector<std::pair<std::uint32_t, std::size_t>> runs;  // cells, bytes
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x) {
                if (!is(x, y)) continue;
                all |= bit(x, y);
                // A run starts only where the cell to the left is not of this colour, so each
                // horizontal run is recorded once, at full length. A lone cell is recorded here
                // too, as a run of one.
                if (!is(x - 1, y)) {
                    std::uint32_t cells = 0;
                    int end = x;
                    for (; is(end, y); ++end) cells |= bit(end, y);
                    runs.push_back({cells, bytesOf({colour, x, y, end - 1, y})});
                }
                if (!is(x, y - 1)) {
                    std::uint32_t cells = 0;
                    int end = y;
                    for (; is(x, end); ++end) cells |= bit(x, end);
                    if (end - y > 1 || is(x - 1, y) || is(x + 1, y))  // a lone cell is one statement, not two
                        runs.push_back({cells, bytesOf({colour, x, y, x, end - 1})});
                }
            }
        // Without this a colour that is not in the window would add the huge starting count of
        // best to the total.
        if (all == 0) continue;
        // An EXPECT, as GoogleTest's ASSERT macros cannot be used in a function that returns a
        // value. The work doubles with each run; 20 runs already mean about a million sets.
        EXPECT_LE(runs.size(), 20u) << "window too busy to search";
        Best best{1 << 30, 0};
        // Bit r of pick says whether run r is in the set. The empty set is left out, as it cannot
        // cover a colour that has cells.
        for (std::uint32_t pick = 1; pick < (std::uint32_t{1} << runs.size()); ++pick) {
            const int count = std::popcount(pick);
            // Lets an equal count through, since such a set may still win on bytes.
            if (count > best.statements) continue;
            std::uint32_t covered = 0;
            std::size_t bytes = 0;
            for (std::size_t r = 0; r < runs.size(); ++r)
                if (pick >> r & 1) {
                    covered |= runs[r].first;
                    bytes += runs[r].second;
                }
            if (covered != all) continue;
            // Larger counts are already gone, so the byte comparison decides only between equal
            // counts: 2 statements of 50 bytes beat 3 of 40. The starting count is so high that
            // the first full cover replaces it.
            if (count < best.statements || bytes < best.bytes) best = {count, bytes};
        }
        total.statements += best.statements;
        total.bytes += best.bytes;
    }
    return total;
}

TEST(OptimiseExhaustive, MatchesTheBestOfEverySetOfRuns) {
    struct Window {
        int left, top, w, h;
        // False limits the window to blue, the one colour with the short Plot form; true mixes all
        // three colours.
        bool colour;
    };
    // Where the number of digits changes (9/10, 99/100) and at the screen's edges.
    const Window windows[] = {{1, 1, 4, 4, false}, {7, 7, 4, 4, false}, {97, 8, 4, 4, false},
                              {124, 60, 4, 4, false}, {8, 8, 5, 3, true}, {98, 9, 4, 4, true},
                              {123, 61, 5, 3, true}};
    std::mt19937 rng(77);
    for (const Window& win : windows) {
        for (int trial = 0; trial < 120; ++trial) {
            // Cycles through five densities, 0.3, 0.425, 0.55, 0.675 and 0.8, with 24 trials of
            // each per window.
            std::bernoulli_distribution filled(0.3 + 0.5 * (trial % 5) / 4.0);
            std::uniform_int_distribution<ColourCode> code(kBlue, win.colour ? kOrange : kBlue);
            auto grid = blankGrid();
            for (int x = win.left; x < win.left + win.w; ++x)
                for (int y = win.top; y < win.top + win.h; ++y)
                    if (filled(rng)) (*grid)[x][y] = code(rng);
            const Best best = exhaustiveBest(*grid, win.left, win.top, win.w, win.h);
            const std::string text = optimisedText(*grid);
            const auto statements = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
            ASSERT_EQ(statements, best.statements) << "window at " << win.left << "," << win.top << " trial " << trial;
            // Checked after the count, because bytes only rank programs with equally few
            // statements. The whole text can be compared with the sum since it holds nothing but
            // statement lines.
            ASSERT_EQ(text.size(), best.bytes) << "window at " << win.left << "," << win.top << " trial " << trial;
            ASSERT_EQ(test::minimumStatementCount(*grid), best.statements);
        }
    }
}

// For a CAT file the bytes that count are those in the calculator's memory,
// of the statements as the set-up writes them (rows flipped, PlotOn), sized
// by the CAT reader's own table.
std::size_t storedBytes(const Statement& s) {
    std::ostringstream out;
    writeLine(out, statementLine(s, true), Spelling::Text);
    std::string error;
    const std::vector<test::CalcLine> lines = test::readTextProgram(out.str(), error);
    EXPECT_EQ(error, "");
    // The size of a single line leaves out its line end, so one byte is added per statement. The
    // search and the optimiser's result are both priced by this function, so their sums are
    // comparable.
    return test::storedSize(lines) + 1;  // and its line end
}

TEST(OptimiseExhaustive, CatFilesHaveTheFewestBytesOnTheCalculator) {
    const ProgramForm cat{Spelling::Cat, true};
    // Where the flipped rows change their number of digits (54/55 become 10/9).
    const int tops[] = {1, 52, 53, 60};
    std::mt19937 rng(78);
    for (const int top : tops) {
        for (int trial = 0; trial < 120; ++trial) {
            std::bernoulli_distribution filled(0.3 + 0.5 * (trial % 5) / 4.0);
            std::uniform_int_distribution<ColourCode> code(kBlue, kOrange);
            auto grid = blankGrid();
            for (int x = 96; x < 100; ++x)
                for (int y = top; y < top + 4; ++y)
                    if (filled(rng)) (*grid)[x][y] = code(rng);
            const Best best = exhaustiveBest(*grid, 96, top, 4, 4, storedBytes);
            // The statements come back in the grid's own coordinates; the rows are flipped only
            // when storedBytes writes them. The form is passed in because the cheapest choice
            // among equally few statements can differ from that for text.
            const std::vector<Statement> statements = optimiseStatements(*grid, cat);
            std::size_t bytes = 0;
            for (const Statement& st : statements) bytes += storedBytes(st);
            ASSERT_EQ(static_cast<int>(statements.size()), best.statements) << "rows from " << top << " trial " << trial;
            ASSERT_EQ(bytes, best.bytes) << "rows from " << top << " trial " << trial;
        }
    }
}

// ---- The file ------------------------------------------------------------

TEST(OptimisedCodeFile, HoldsTheOptimisedProgram) {
    // The green column starts in row 5 and the blue bar in row 12, so green must come first in the
    // file although it lies further right and is set in another colour.
    auto grid = blankGrid();
    for (int y = 5; y <= 40; ++y) (*grid)[30][y] = kGreen;
    for (int x = 10; x <= 20; ++x) (*grid)[x][12] = kBlue;
    const test::TempFolder dir("tavorin-optimise");
    const auto path = dir.path() / "program.txt";
    { std::ofstream(path) << "old contents"; }

    int statements = 0;
    // The program is built inside the callback, which reports through its result whether the
    // stream took the bytes. The statement count is carried out by reference and read only after
    // the replacement has succeeded.
    const std::error_code ec = replaceFile(path.string(), [&](std::ostream& out) {
        const ProgramFile file = makeProgramFile(screenOf(*grid), {.optimise = true});
        statements = file.statements;
        return static_cast<bool>(out << file.bytes);
    });
    ASSERT_FALSE(ec) << ec.message();
    // Compares the whole file, so anything left of the old contents or a changed line end would
    // fail.
    EXPECT_EQ(test::readBytes(path), "Green F-Line 30,5,30,40\r\nF-Line 10,12,20,12\r\n");
    EXPECT_EQ(statements, 2);
}

}  // namespace
