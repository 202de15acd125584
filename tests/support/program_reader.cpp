#include "program_reader.h"

#include <array>

namespace tavorin::test {

namespace {

struct Keyword {
    std::string_view text;
    ColourCode colour;
    bool plot;
};

// Longest first, so that "F-Line " does not match inside the coloured forms.
constexpr std::array<Keyword, 4> kKeywords{{
    {"Orange F-Line ", kOrange, false},
    {"Green F-Line ", kGreen, false},
    {"F-Line ", kBlue, false},
    {"Plot ", kBlue, true},
}};

// Reads one coordinate in writeCoordinate's form and moves past it.
bool readNumber(std::string_view& s, int& n) {
    std::size_t len = 0;
    while (len < s.size() && s[len] >= '0' && s[len] <= '9') ++len;
    if (len == 0 || len > 3 || (len > 1 && s[0] == '0')) return false;
    n = 0;
    for (std::size_t i = 0; i < len; ++i) n = n * 10 + (s[i] - '0');
    s.remove_prefix(len);
    return true;
}

// Reads count comma-separated coordinates that make up the whole of s.
bool readNumbers(std::string_view s, int* out, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (s.empty() || s[0] != ',') return false;
            s.remove_prefix(1);
        }
        if (!readNumber(s, out[i])) return false;
    }
    return s.empty();
}

std::string parseLine(std::string_view line, ProgramLine& out) {
    for (const Keyword& k : kKeywords) {
        if (line.substr(0, k.text.size()) != k.text) continue;
        const std::string_view args = line.substr(k.text.size());
        Statement& s = out.statement;
        s.colour = k.colour;
        out.plot = k.plot;
        if (k.plot) {
            int xy[2];
            if (!readNumbers(args, xy, 2)) return "expected \"Plot x,y\"";
            s.x1 = s.x2 = xy[0];
            s.y1 = s.y2 = xy[1];
            return {};
        }
        int c[4];
        if (!readNumbers(args, c, 4)) return "expected \"x1,y1,x2,y2\" after the keyword";
        s.x1 = c[0];
        s.y1 = c[1];
        s.x2 = c[2];
        s.y2 = c[3];
        if (s.x1 != s.x2 && s.y1 != s.y2) return "a line that is neither horizontal nor vertical";
        return {};
    }
    return "unknown statement";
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
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find("\r\n");
        const std::string_view line = text.substr(0, end);
        std::string why;
        if (end == std::string_view::npos)
            why = "not ended by CR LF";
        else if (line.find_first_of("\r\n") != std::string_view::npos)
            why = "a stray CR or LF";
        else {
            ProgramLine parsed;
            why = parseLine(line, parsed);
            if (why.empty()) result.lines.push_back(parsed);
        }
        if (!why.empty()) {
            result.error = "line " + std::to_string(number) + ": " + why + ": \"" +
                           std::string(line.substr(0, 60)) + "\"";
            return result;
        }
        text.remove_prefix(end + 2);
    }
    return result;
}

std::string checkStatement(const Statement& s) {
    if (s.colour != kBlue && s.colour != kGreen && s.colour != kOrange)
        return "colour code " + std::to_string(s.colour);
    if (s.x1 != s.x2 && s.y1 != s.y2) return "neither horizontal nor vertical";
    if (s.x1 > s.x2 || s.y1 > s.y2) return "ends out of order";
    if (s.x1 < 1 || s.x2 > kScreenColumns) return "column outside 1..127";
    if (s.y1 < 1 || s.y2 > kScreenRows) return "row outside 1..63";
    return {};
}

bool drawStatements(const std::vector<Statement>& statements, ScreenGrid& grid,
                    std::string* error) {
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const Statement& s = statements[i];
        if (std::string why = checkStatement(s); !why.empty()) {
            if (error) *error = "statement " + std::to_string(i + 1) + ": " + why;
            return false;
        }
        for (int x = s.x1; x <= s.x2; ++x)
            for (int y = s.y1; y <= s.y2; ++y) grid[x][y] = s.colour;
    }
    return true;
}

std::string drawProgram(std::string_view text, ScreenGrid& grid) {
    grid = ScreenGrid{};
    const ReadResult read = readProgram(text);
    if (!read) return read.error;
    std::string error;
    if (!drawStatements(read.statements(), grid, &error)) return error;
    return {};
}

std::string compareScreens(const ScreenGrid& expected, const ScreenGrid& drawn) {
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x)
            if (expected[x][y] != drawn[x][y])
                return "cell (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
                       colourName(expected[x][y]) + ", drawn " + colourName(drawn[x][y]);
    return {};
}

}  // namespace tavorin::test
