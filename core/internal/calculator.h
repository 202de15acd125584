// The calculator's vocabulary: the tokens Tavorin's programs use, how each is
// spelt in a text program and in a CAT transfer file, and how many bytes it
// takes in the calculator's memory. Every writer and the size count are made
// from this one table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace tavorin {

enum class Token : std::uint8_t {
    FLine,
    Plot,
    PlotOn,
    Green,   // colour prefixes; a statement without one draws in blue
    Orange,
    ClrGraph,
    AxesOff,
    GridOff,
    LabelOff,
    CoordOff,
    ViewWindow,
    StoPict,  // stores the graph screen in a Picture memory: "StoPict 1"
};

struct TokenInfo {
    Token token;
    std::uint16_t code;     // the token's code in the calculator's memory
    std::uint8_t bytes;     // its stored size: 1, or 2 for a two-byte code
    std::string_view text;  // as a text program writes it, with the blank that belongs to it
    std::string_view cat;   // as a CAT file writes it, blank included
};

const TokenInfo& tokenInfo(Token token);

// A digit or a comma is stored as its character; a line end between two
// lines as one byte.
inline constexpr std::size_t kCharacterBytes = 1;
inline constexpr std::size_t kLineEndBytes = 1;

enum class Spelling { Text, Cat };

// One program line as the calculator holds it: up to two tokens (a colour
// prefix and a command), then up to six numbers separated by commas.
struct TokenLine {
    std::array<Token, 2> tokens{};
    std::uint8_t tokenCount = 0;
    std::array<int, 6> numbers{};
    std::uint8_t numberCount = 0;

    void add(Token t) { tokens[tokenCount++] = t; }
    void add(int n) { numbers[numberCount++] = n; }
};

// Writes n in plain decimal (the numbers of a line), a digit a write.
void writeCoordinate(std::ostream& out, int n);

// Writes the line in the given spelling and its CR LF.
void writeLine(std::ostream& out, const TokenLine& line, Spelling spelling);

// The line's stored size, its line end not included.
std::size_t storedSize(const TokenLine& line);

// How many characters writeLine writes for the line, its CR LF included.
std::size_t writtenSize(const TokenLine& line, Spelling spelling);

}  // namespace tavorin
