#include "program.h"

#include <ostream>

namespace tavorin {

namespace {

// The screen's top row in the set-up's window, which counts y upwards.
constexpr int kFlipRows = kScreenRows + 1;

TokenLine tokens(std::initializer_list<Token> ts, std::initializer_list<int> ns = {}) {
    TokenLine line;
    for (const Token t : ts) line.add(t);
    for (const int n : ns) line.add(n);
    return line;
}

}  // namespace

const std::array<TokenLine, 6>& setupLines() {
    static const std::array<TokenLine, 6> lines{
        tokens({Token::ClrGraph}),
        tokens({Token::AxesOff}),
        tokens({Token::GridOff}),
        tokens({Token::LabelOff}),
        tokens({Token::CoordOff}),
        tokens({Token::ViewWindow}, {1, kScreenColumns, 0, 1, kScreenRows, 0}),
    };
    return lines;
}

TokenLine statementLine(const Statement& s, bool setup) {
    TokenLine line;
    if (s.colour == kGreen) line.add(Token::Green);
    if (s.colour == kOrange) line.add(Token::Orange);
    const bool single = s.x1 == s.x2 && s.y1 == s.y2;
    const auto row = [&](int y) { return setup ? kFlipRows - y : y; };
    if (single && setup) {
        line.add(Token::PlotOn);
    } else if (single && s.colour == kBlue) {
        line.add(Token::Plot);  // "Plot" carries no colour: green and orange stay lines
    } else {
        line.add(Token::FLine);
        line.add(s.x1);
        line.add(row(s.y1));
    }
    line.add(s.x2);
    line.add(row(s.y2));
    return line;
}

std::vector<TokenLine> programLines(const std::vector<Statement>& statements, bool setup) {
    std::vector<TokenLine> lines;
    lines.reserve(statements.size() + (setup ? setupLines().size() : 0));
    if (setup) lines.assign(setupLines().begin(), setupLines().end());
    for (const Statement& s : statements) lines.push_back(statementLine(s, setup));
    return lines;
}

TokenLine storePictureLine(int memory) { return tokens({Token::StoPict}, {memory}); }

std::size_t storedSize(const std::vector<TokenLine>& lines) {
    std::size_t size = lines.empty() ? 0 : (lines.size() - 1) * kLineEndBytes;
    for (const TokenLine& line : lines) size += storedSize(line);
    return size;
}

void writeLines(std::ostream& out, const std::vector<TokenLine>& lines, Spelling spelling) {
    for (const TokenLine& line : lines) writeLine(out, line, spelling);
}

void writeRowCode(const ScreenGrid& grid, int y, std::vector<Statement>& statements) {
    int x = 1;
    while (x <= kScreenColumns) {
        const ColourCode colour = grid[x][y];
        int last = x;
        while (last + 1 <= kScreenColumns && grid[last + 1][y] == colour) ++last;
        if (colour == kBlue || colour == kGreen || colour == kOrange) statements.push_back({colour, x, y, last, y});
        x = last + 1;
    }
}

std::vector<Statement> rowStatements(const ScreenGrid& grid) {
    std::vector<Statement> statements;
    for (int y = 1; y <= kScreenRows; ++y) writeRowCode(grid, y, statements);
    return statements;
}

}  // namespace tavorin
