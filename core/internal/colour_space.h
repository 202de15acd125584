// Linear light and the Oklab perceptual space, for matching and diffusing
// colours.
#pragma once

#include "tavorin/tavorin.h"

namespace tavorin {

struct LinearRgb {
    float r, g, b;
};

struct Oklab {
    float l, a, b;
};

// An sRGB component 0..255 in linear light, 0..1.
float linearFromSrgb(std::uint8_t component);
LinearRgb linearRgb(Rgb c);

// Relative luminance (sRGB primaries) of a linear colour.
float luminance(const LinearRgb& c);

// A linear value 0..1 encoded as sRGB, 0..1.
float srgbFromLinear(float value);

// Perceived lightness 0..1: the sRGB encoding of the luminance, so that a
// grey g reads g / 255.
float perceivedLightness(const LinearRgb& c);

Oklab oklabFromLinear(const LinearRgb& c);

float distanceSquared(const Oklab& p, const Oklab& q);

}  // namespace tavorin
