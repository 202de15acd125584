// CAT transfer files, as the GRAPH 65's link software (FA-122 / FA-123)
// reads and writes them: plain text, CR LF line ends, one record a program
// (picture records are picture_record.h's).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "calculator.h"
#include "tavorin/tavorin.h"

namespace tavorin {

// The program names are tavorin.h's (isProgramName and its kin).

// What the record's Capacity line holds for a program of that stored size:
// the size plus the end mark and the link header's count.
inline constexpr std::size_t kCapacityExtra = 3;

// One line of a CAT file and its CR LF.
void writeCrLf(std::ostream& out, std::string_view text);

// One program record: the header lines, the program in backslash tokens,
// "%End". name must satisfy isProgramName.
void writeCatRecord(std::ostream& out, std::string_view name, const std::vector<TokenLine>& lines);

}  // namespace tavorin
