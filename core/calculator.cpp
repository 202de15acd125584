#include "calculator.h"

#include <charconv>
#include <ostream>

#include "tavorin/tavorin.h"

namespace tavorin {

namespace {

// Codes and sizes from the calculator's token list; the CAT spellings are
// those of the link software's files, which keep the blank that belongs to a
// token even at the end of a line.
constexpr std::array<TokenInfo, 12> kTokens{{
    {Token::FLine, 0xF7A7, 2, "F-Line ", "\\F-Line "},
    {Token::Plot, 0xE0, 1, "Plot ", "\\Plot "},
    {Token::PlotOn, 0xF7A8, 2, "PlotOn ", "\\PlotOn "},
    {Token::Green, 0x7F36, 2, "Green ", "\\Green "},
    {Token::Orange, 0x7F34, 2, "Orange ", "\\Orange "},
    {Token::ClrGraph, 0xF719, 2, "ClrGraph", "\\ClrGraph"},
    {Token::AxesOff, 0xF7D2, 2, "AxesOff", "\\AxesOff"},
    {Token::GridOff, 0xF77A, 2, "GridOff", "\\GridOff"},
    {Token::LabelOff, 0xF7D4, 2, "LabelOff", "\\LabelOff"},
    {Token::CoordOff, 0xF7D3, 2, "CoordOff", "\\CoordOff"},
    {Token::ViewWindow, 0xEB, 1, "ViewWindow ", "\\ViewWindow "},
    {Token::StoPict, 0xF793, 2, "StoPict ", "\\StoPict "},
}};

constexpr bool tableIsConsistent() {
    for (std::size_t i = 0; i < kTokens.size(); ++i) {
        const TokenInfo& t = kTokens[i];
        if (static_cast<std::size_t>(t.token) != i) return false;  // indexed by Token
        if (t.bytes != (t.code > 0xFF ? 2 : 1)) return false;
        if (t.cat.size() != t.text.size() + 1 || t.cat[0] != '\\' || t.cat.substr(1) != t.text)
            return false;
    }
    return true;
}
static_assert(tableIsConsistent());

std::size_t digitCount(int n) {
    char buf[16];
    return static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n).ptr - buf);
}

}  // namespace

const TokenInfo& tokenInfo(Token token) { return kTokens[static_cast<std::size_t>(token)]; }

void writeLine(std::ostream& out, const TokenLine& line, Spelling spelling) {
    for (std::uint8_t i = 0; i < line.tokenCount; ++i) {
        const TokenInfo& t = tokenInfo(line.tokens[i]);
        out << (spelling == Spelling::Cat ? t.cat : t.text);
    }
    for (std::uint8_t i = 0; i < line.numberCount; ++i) {
        if (i > 0) out << ",";
        writeCoordinate(out, line.numbers[i]);
    }
    // Two explicit bytes, so that the file is the same whatever the stream's mode.
    out.write("\r\n", 2);
}

std::size_t writtenSize(const TokenLine& line, Spelling spelling) {
    std::size_t size = 2;  // CR LF
    for (std::uint8_t i = 0; i < line.tokenCount; ++i) {
        const TokenInfo& t = tokenInfo(line.tokens[i]);
        size += (spelling == Spelling::Cat ? t.cat : t.text).size();
    }
    for (std::uint8_t i = 0; i < line.numberCount; ++i) size += (i > 0 ? 1 : 0) + digitCount(line.numbers[i]);
    return size;
}

std::size_t storedSize(const TokenLine& line) {
    std::size_t size = 0;
    for (std::uint8_t i = 0; i < line.tokenCount; ++i) size += tokenInfo(line.tokens[i]).bytes;
    for (std::uint8_t i = 0; i < line.numberCount; ++i)
        size += (i > 0 ? kCharacterBytes : 0) + digitCount(line.numbers[i]) * kCharacterBytes;
    return size;
}

}  // namespace tavorin
