/*
 * Remaps the colours of a picture's content area through a 256-entry table, and picks a dark limit
 * from the picture's own histogram. Both jobs visit only pixels that lie in the content rectangle
 * and in the picture, so margins are neither counted nor changed. applyTone rewrites the picture
 * in place while automaticThreshold only reads it, so a limit meant for the toned picture must be
 * computed after applyTone.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "colour_space.h"
#include "tavorin/tavorin.h"

namespace tavorin {

namespace {

// A rectangle starting at x = -3 with width 10 visits columns 0..6; one wholly outside visits
// nothing, hence the callers' checks for a zero total.
template <typename Visit>
void forContent(const PixelArea& content, Visit visit) {
    const int x2 = std::min(content.x + content.width, kPictureWidth);
    const int y2 = std::min(content.y + content.height, kPictureHeight);
    for (int y = std::max(content.y, 0); y < y2; ++y)
        for (int x = std::max(content.x, 0); x < x2; ++x) visit(y * kPictureWidth + x);
}

std::uint8_t lightnessLevel(Rgb c) {
    return static_cast<std::uint8_t>(std::lround(255 * perceivedLightness(linearRgb(c))));
}

// The level below which `share` of the histogram lies.
int percentile(const std::array<long, 256>& histogram, long total, double share) {
    // With 8001 pixels and a share of 0.01 this is 80.01, so the level holding the 81st darkest
    // pixel is returned and a few outliers cannot set the range.
    const double wanted = share * static_cast<double>(total);
    long below = 0;
    for (int level = 0; level < 256; ++level) {
        below += histogram[level];
        if (static_cast<double>(below) > wanted) return level;
    }
    return 255;
}

}  // namespace

double inkLightness() {
    static const double ink = perceivedLightness(linearRgb(kCellColours[kBlue]));
    return ink;
}

void applyTone(const Tone& tone, const PixelArea& content, Picture& picture) {
    if (tone.changesNothing()) return;
    double low = 0, high = 1;
    bool stretch = false;
    if (tone.automatic) {
        std::array<long, 256> histogram{};
        long total = 0;
        forContent(content, [&](int at) { ++histogram[lightnessLevel(picture[at])], ++total; });
        if (total > 0) {
            low = percentile(histogram, total, 0.01) / 255.0;
            high = percentile(histogram, total, 0.99) / 255.0;
        }
        stretch = high - low >= 1 / 255.0;  // a flat picture has nothing to stretch
    }
    const double ink = inkLightness();
    const double gamma = std::clamp(tone.gamma, kGammaRange.low, kGammaRange.high);
    const double contrast = 1 + std::clamp(tone.contrast, kToneRange.low, kToneRange.high) / 100;
    const double brightness = std::clamp(tone.brightness, kToneRange.low, kToneRange.high) / 100;

    std::array<std::uint8_t, 256> curve{};
    for (int level = 0; level < 256; ++level) {
        double v = level / 255.0;
        // The low end maps to the ink lightness rather than to 0: with ink 0.3, low 0.2 and high
        // 0.8, 0.5 becomes 0.65.
        if (stretch) v = ink + (1 - ink) * std::clamp((v - low) / (high - low), 0.0, 1.0);
        // Gamma comes before contrast, which can push v below 0, where a fractional power gives
        // NaN.
        v = std::pow(v, 1 / gamma);
        v = (v - 0.5) * contrast + 0.5;
        // Clamping last keeps the rounded value in 0..255, so the narrowing cast cannot wrap.
        v = std::clamp(v + brightness, 0.0, 1.0);
        curve[level] = static_cast<std::uint8_t>(std::lround(255 * v));
    }
    forContent(content, [&](int at) {
        Rgb& c = picture[at];
        c = {curve[c.r], curve[c.g], curve[c.b]};
    });
}

std::int32_t automaticThreshold(const Picture& picture, const PixelArea& content) {
    std::array<long, 256> histogram{};
    long total = 0;
    forContent(content, [&](int at) {
        const Rgb c = picture[at];
        // A pixel is dark when its largest channel is within the limit, so that channel alone is
        // counted.
        ++histogram[std::max({c.r, c.g, c.b})], ++total;
    });
    if (total == 0) return DARK_LIMIT;
    // The limit t puts levels 0..t in the dark class; the best one
    // maximises the variance between the two classes.
    double sumAll = 0;
    for (int level = 0; level < 256; ++level) sumAll += static_cast<double>(level) * static_cast<double>(histogram[level]);
    double best = -1, sumDark = 0;
    long dark = 0;
    std::int32_t limit = DARK_LIMIT;
    for (int t = 0; t < 255; ++t) {
        dark += histogram[t];
        sumDark += static_cast<double>(t) * static_cast<double>(histogram[t]);
        const long light = total - dark;
        // An empty class has no mean; if all pixels share one level, every t is skipped and
        // DARK_LIMIT stands.
        if (dark == 0 || light == 0) continue;
        const double meanDark = sumDark / static_cast<double>(dark), meanLight = (sumAll - sumDark) / static_cast<double>(light);
        const double between =
            static_cast<double>(dark) * static_cast<double>(light) * (meanDark - meanLight) * (meanDark - meanLight);
        // Ties keep the lowest t: with levels 10 and 200 only, 10..199 score alike and 10 wins.
        if (between > best) best = between, limit = t;
    }
    return limit;
}

}  // namespace tavorin
