#include "colour_space.h"

#include <algorithm>
#include <array>

#include "exact_root.h"

namespace tavorin {

namespace {

// x^2.4 and x^(1/2.4) for x in 0..1, the same on every platform.
double power12Fifths(double x) {
    const double fifth = exactRoot(x, 5);
    return x * x * fifth * fifth;
}

double power5Twelfths(double x) {
    const double twelfth = exactRoot(x, 12);
    const double square = twelfth * twelfth;
    return square * square * twelfth;
}

float cubeRoot(float x) { return static_cast<float>(x < 0 ? -exactRoot(-x, 3) : exactRoot(x, 3)); }

std::array<float, 256> makeLinearTable() {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const double c = i / 255.0;
        table[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : power12Fifths((c + 0.055) / 1.055));
    }
    return table;
}

}  // namespace

float linearFromSrgb(std::uint8_t component) {
    static const std::array<float, 256> table = makeLinearTable();
    return table[component];
}

LinearRgb linearRgb(Rgb c) { return {linearFromSrgb(c.r), linearFromSrgb(c.g), linearFromSrgb(c.b)}; }

float luminance(const LinearRgb& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

float srgbFromLinear(float value) {
    const double v = std::clamp(static_cast<double>(value), 0.0, 1.0);
    return static_cast<float>(v <= 0.0031308 ? v * 12.92 : 1.055 * power5Twelfths(v) - 0.055);
}

float perceivedLightness(const LinearRgb& c) { return srgbFromLinear(luminance(c)); }

// Björn Ottosson's matrices, from linear sRGB.
Oklab oklabFromLinear(const LinearRgb& c) {
    const float l = cubeRoot(0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b);
    const float m = cubeRoot(0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b);
    const float s = cubeRoot(0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

float distanceSquared(const Oklab& p, const Oklab& q) {
    const float dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
    return dl * dl + da * da + db * db;
}

}  // namespace tavorin
