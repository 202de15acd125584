#include <charconv>
#include <ostream>

#include "text_writer.h"

namespace tavorin {

namespace {

const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// The k in 0..9 with k <= v < k + 1, or 0 when v lies outside [0, 10).
int placeBetweenWholes(float v) {
    for (int k = 0; k <= 9; ++k)
        if (static_cast<double>(k) <= v && v < static_cast<double>(k + 1)) return k;
    return 0;
}

}  // namespace

// Digits come from scaling by 0.001, 0.01 and 0.1 into a single-precision
// value and placing it between two whole numbers. The double factors lie a
// hair above 1/1000, 1/100 and 1/10, so for 0..999 this is exactly integer
// division. Each digit is its own one-character write.
void writeCoordinate(std::ostream& out, int n) {
    if (n < 0 || n > 999) {  // never passed by the generator
        char buf[16];
        auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
        out.write(buf, end - buf);
        return;
    }
    float v = static_cast<float>(n * 0.001);
    const int thousands = v >= 1.0 ? 1 : 0;  // always 0 for 0..999
    v = static_cast<float>(n * 0.01);
    const int hundreds = placeBetweenWholes(v);
    n -= 100 * hundreds;
    v = static_cast<float>(n * 0.1);
    const int tens = placeBetweenWholes(v);
    n -= 10 * tens;
    const int units = n;

    if (hundreds > 0 || thousands > 0) out << kDigits[hundreds];
    if (tens > 0 || thousands > 0 || hundreds > 0) out << kDigits[tens];
    out << kDigits[units];
}

}  // namespace tavorin
