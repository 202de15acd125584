// CAT transfer files, as the GRAPH 65's link software (FA-122 / FA-123)
// reads and writes them: plain text, CR LF line ends, one record a program.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "calculator.h"

namespace tavorin {

// A program name: 1 to 8 characters, each A-Z or 0-9.
inline constexpr std::size_t kMaxProgramName = 8;
bool isProgramName(std::string_view name);

// A program name made from any text (a file's name without its extension):
// letters in capitals, every other character but a digit dropped, cut to 8;
// "PICTURE" when nothing is left.
std::string programNameFrom(std::string_view text);

// The names made unique, in order: a name met before gets the smallest
// number 2, 3, ... that makes it new, its end cut to leave room for it.
std::vector<std::string> uniqueProgramNames(const std::vector<std::string>& names);

// What the record's Capacity line holds for a program of that stored size:
// the size plus the end mark and the link header's count.
inline constexpr std::size_t kCapacityExtra = 3;

// One program record: the header lines, the program in backslash tokens,
// "%End". name must satisfy isProgramName.
void writeCatRecord(std::ostream& out, std::string_view name, const std::vector<TokenLine>& lines);

}  // namespace tavorin
