#include "colour_space.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavorin {

namespace {

std::array<float, 256> makeLinearTable() {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const double c = i / 255.0;
        table[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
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
    return static_cast<float>(v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

float perceivedLightness(const LinearRgb& c) { return srgbFromLinear(luminance(c)); }

// Björn Ottosson's matrices, from linear sRGB.
Oklab oklabFromLinear(const LinearRgb& c) {
    const float l = std::cbrt(0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b);
    const float m = std::cbrt(0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b);
    const float s = std::cbrt(0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

float distanceSquared(const Oklab& p, const Oklab& q) {
    const float dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
    return dl * dl + da * da + db * db;
}

}  // namespace tavorin
