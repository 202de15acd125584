#include <charconv>
#include <iterator>
#include <ostream>

#include "calculator.h"

namespace tavorin {

// Each digit is its own one-character write, as the window writes them.
void writeCoordinate(std::ostream& out, int n) {
    char digits[12];
    const char* const end = std::to_chars(digits, std::end(digits), n).ptr;
    for (const char* d = digits; d != end; ++d) out.put(*d);
}

}  // namespace tavorin
