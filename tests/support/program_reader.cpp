/*
 * Parses program text into statements, draws them on a grid and compares two grids, reporting
 * trouble as text where an empty string means success. Each line goes through readLine for its
 * tokens and numbers, then parseLine fits these to one of the known forms. Screen limits are left
 * to checkStatement, which runs just before a statement is drawn, so a program can read well and
 * still fail to draw. drawProgram chains the steps and passes on the first error.
 */
#include "program_reader.h"

#include <algorithm>
#include <array>

#include "cat_reader.h"

namespace tavorin::test {

namespace {

// The statement forms a drawing program is made of: its tokens, and whether
// it is a "Plot x,y" (else an "F-Line x1,y1,x2,y2").
struct Form {
    std::vector<std::string> tokens;
    ColourCode colour;
    bool plot;
};

const std::array<Form, 4> kForms{{
    {{"Plot"}, kBlue, true},
    {{"F-Line"}, kBlue, false},
    {{"Green", "F-Line"}, kGreen, false},
    {{"Orange", "F-Line"}, kOrange, false},
}};

// One line through the calculator's line reader, then held to the forms
// the writer uses: coordinates as written, 0..999.
std::string parseLine(std::string_view text, ProgramLine& out) {
    CalcLine line;
    if (std::string why = readLine(text, false, line); !why.empty()) return why;
    // Tokens must match a form whole and in order, so "Green Plot" finds none.
    const auto form = std::find_if(kForms.begin(), kForms.end(), [&](const Form& f) { return f.tokens == line.tokens; });
    if (form == kForms.end()) return "unknown statement";
    const std::vector<int>& n = line.numbers;
    if (std::any_of(n.begin(), n.end(), [](int v) { return v > 999; })) return "a coordinate past 999";
    Statement& s = out.statement;
    s.colour = form->colour;
    out.plot = form->plot;
    if (form->plot) {
        if (n.size() != 2) return "expected \"Plot x,y\"";
        // A point gets equal ends, so it later draws as a one-cell line.
        s.x1 = s.x2 = n[0];
        s.y1 = s.y2 = n[1];
        return {};
    }
    if (n.size() != 4) return "expected \"x1,y1,x2,y2\" after the keyword";
    s.x1 = n[0];
    s.y1 = n[1];
    s.x2 = n[2];
    s.y2 = n[3];
    if (s.x1 != s.x2 && s.y1 != s.y2) return "a line that is neither horizontal nor vertical";
    return {};
}

const char* colourName(ColourCode c) {
    switch (c) {
        case kBlank: return "blank";
        case kBlue: return "blue";
        case kGreen: return "green";
        case kOrange: return "orange";
        default: return "invalid";
    }
}

}  // namespace

std::vector<Statement> ReadResult::statements() const {
    std::vector<Statement> out;
    out.reserve(lines.size());
    for (const ProgramLine& l : lines) out.push_back(l.statement);
    return out;
}

ReadResult readProgram(std::string_view text) {
    ReadResult result;
    const std::vector<std::string_view> lines = splitCrLfLines(text, result.error);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ProgramLine parsed;
        if (const std::string why = parseLine(lines[i], parsed); !why.empty()) {
            // At most 60 characters of the line are quoted, which keeps the message short when the
            // line is overlong.
            result.error = "line " + std::to_string(i + 1) + ": " + why + ": \"" +
                           std::string(lines[i].substr(0, 60)) + "\"";
            return result;
        }
        result.lines.push_back(parsed);
    }
    return result;
}

std::string checkStatement(const Statement& s) {
    if (s.colour != kBlue && s.colour != kGreen && s.colour != kOrange)
        return "colour code " + std::to_string(s.colour);
    if (s.x1 != s.x2 && s.y1 != s.y2) return "neither horizontal nor vertical";
    if (s.x1 > s.x2 || s.y1 > s.y2) return "ends out of order";
    // With the ends known to be in order, testing the lower one against 1 and the upper one
    // against the limit covers both: columns 127 to 128 fail on x2.
    if (s.x1 < 1 || s.x2 > kScreenColumns) return "column outside 1..127";
    if (s.y1 < 1 || s.y2 > kScreenRows) return "row outside 1..63";
    return {};
}

bool drawStatements(const std::vector<Statement>& statements, ScreenGrid& grid,
                    std::string* error) {
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const Statement& s = statements[i];
        // Checked before drawing because the coordinates index the grid directly; statements
        // already drawn stay on it when a later one fails.
        if (std::string why = checkStatement(s); !why.empty()) {
            if (error) *error = "statement " + std::to_string(i + 1) + ": " + why;
            return false;
        }
        // One of the two loops runs just once, since the line is horizontal or vertical.
        for (int x = s.x1; x <= s.x2; ++x)
            for (int y = s.y1; y <= s.y2; ++y) grid[x][y] = s.colour;
    }
    return true;
}

std::string drawProgram(std::string_view text, ScreenGrid& grid) {
    // Cleared before reading, so a text that fails to parse leaves a zero grid, not an earlier
    // drawing.
    grid = ScreenGrid{};
    const ReadResult read = readProgram(text);
    if (!read) return read.error;
    std::string error;
    if (!drawStatements(read.statements(), grid, &error)) return error;
    return {};
}

std::string compareScreens(const ScreenGrid& expected, const ScreenGrid& drawn) {
    // Rows are the outer loop, so with differences at (9, 1) and (2, 3) the one at (9, 1) is
    // reported.
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x)
            if (expected[x][y] != drawn[x][y])
                return "cell (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
                       colourName(expected[x][y]) + ", drawn " + colourName(drawn[x][y]);
    return {};
}

}  // namespace tavorin::test
