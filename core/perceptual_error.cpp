/*
 * Measures the distance between a picture and a screen as the RMS of their blurred difference in
 * light. Colours pass through pixelValue into one map for the target and one for the screen;
 * blurredDifference subtracts and blurs them, and sumOfSquares and errorFromSum reduce the result
 * to a number. The constructor prepares the cell values and edge norms that the blur and spread
 * share, so both weigh a cell alike.
 */
#include "perceptual_error.h"

#include <cmath>
#include <memory>

#include "colour_space.h"
#include "picture.h"

namespace tavorin {

namespace {

// Samples exp(-d*d/2) at whole cells and divides by the total, about 2.506, which gives weights of
// about 0.399 at the centre, then 0.242, 0.054 and 0.004 on either side.
BlurKernel makeKernel() {
    BlurKernel k{};
    float total = 0;
    for (int d = -kBlurReach; d <= kBlurReach; ++d) {
        const float f = static_cast<float>(d);
        total += k[d + kBlurReach] = std::exp(-0.5f * f * f);
    }
    for (float& w : k) w /= total;
    return k;
}

// The share of the kernel that falls on positions 1..count around each one.
template <std::size_t N>
void edgeNorms(std::array<float, N>& norm, int count) {
    const BlurKernel& k = blurKernel();
    // Positions count from 1, so index 0 is only a filler; 1 keeps it harmless as a divisor.
    norm[0] = 1;
    for (int at = 1; at <= count; ++at) {
        float sum = 0;
        for (int d = -kBlurReach; d <= kBlurReach; ++d)
            if (at + d >= 1 && at + d <= count) sum += k[d + kBlurReach];
        // At position 1 only d = 0..3 land inside, a share of about 0.70; from position 4 to count
        // - 3 the share is the full 1, up to rounding.
        norm[at] = sum;
    }
}

}  // namespace

const BlurKernel& blurKernel() {
    static const BlurKernel kernel = makeKernel();
    return kernel;
}

ErrorModel::ErrorModel(DisplayMode mode, Light light) : mode_(mode), light_(light) {
    for (ColourCode code = kBlank; code <= kOrange; ++code) {
        // Blank is measured as kPaper, not as its preview colour kCellColours[0].
        const Rgb shown = code == kBlank ? kPaper : kCellColours[code];
        cells_[code] = pixelValue(shown);
        // Overrides the preview colour just stored, because this measure counts ink as black.
        if (mode == DisplayMode::Monochrome && light == Light::Linear && code != kBlank) cells_[code] = {0, 0, 0};
    }
    edgeNorms(acrossNorm_, kScreenColumns);
    edgeNorms(downNorm_, kScreenRows);
}

// Reads mode_ and light_, so the constructor can call it only once both are set. In Monochrome the
// unused channels are zero.
LightValue ErrorModel::pixelValue(Rgb colour) const {
    const LinearRgb c = linearRgb(colour);
    if (mode_ == DisplayMode::Monochrome)
        return {light_ == Light::Perceptual ? perceivedLightness(c) : luminance(c), 0, 0};
    if (light_ == Light::Linear) return {c.r, c.g, c.b};
    const Oklab lab = oklabFromLinear(c);
    return {lab.l, lab.a, lab.b};
}

LightMap ErrorModel::targetMap(const SampleBuffer& samples) const {
    LightMap map(kMapCells);
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x) {
            const auto& s = samples[x][y];
            // Samples are narrowed to a byte, so they must lie in 0..255; larger values would
            // wrap.
            map[mapIndex(x, y)] = pixelValue(
                {static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]), static_cast<std::uint8_t>(s[2])});
        }
    return map;
}

LightMap ErrorModel::targetMap(const Picture& picture, Placement placement) const {
    auto samples = std::make_unique<SampleBuffer>();
    samplePicture(picture, *samples, placement);
    return targetMap(*samples);
}

LightMap ErrorModel::screenMap(const ScreenGrid& grid) const {
    LightMap map(kMapCells);
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x) map[mapIndex(x, y)] = cellValue(grid[x][y]);
    return map;
}

// Blurs in two passes, rows into across and then columns of across into out, which equals one
// two-dimensional blur at 7 + 7 reads a cell instead of 49. Both maps must hold kMapCells values.
// Channels from channels() up stay zero.
LightMap ErrorModel::blurredDifference(const LightMap& target, const LightMap& screen) const {
    const BlurKernel& k = blurKernel();
    const int n = channels();
    LightMap difference(kMapCells), across(kMapCells), out(kMapCells);
    for (std::size_t i = 0; i < kMapCells; ++i)
        for (int c = 0; c < n; ++c) difference[i][c] = target[i][c] - screen[i][c];
    // The blur is linear, so blurring the difference is the difference of
    // the blurs.
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x) {
            LightValue sum{0, 0, 0};
            for (int d = -kBlurReach; d <= kBlurReach; ++d) {
                if (x + d < 1 || x + d > kScreenColumns) continue;
                const LightValue& v = difference[mapIndex(x + d, y)];
                for (int c = 0; c < n; ++c) sum[c] += k[d + kBlurReach] * v[c];
            }
            // Dividing by the share that fell on the screen keeps a constant difference constant:
            // at column 1 the sum is about 0.70 v, and the division restores v.
            for (int c = 0; c < n; ++c) across[mapIndex(x, y)][c] = sum[c] / acrossNorm_[x];
        }
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x) {
            LightValue sum{0, 0, 0};
            for (int d = -kBlurReach; d <= kBlurReach; ++d) {
                if (y + d < 1 || y + d > kScreenRows) continue;
                const LightValue& v = across[mapIndex(x, y + d)];
                for (int c = 0; c < n; ++c) sum[c] += k[d + kBlurReach] * v[c];
            }
            for (int c = 0; c < n; ++c) out[mapIndex(x, y)][c] = sum[c] / downNorm_[y];
        }
    return out;
}

// The norms belong to the receiving cell (x, y), so the weight is not symmetric near an edge:
// across, column 1 takes 0.242 / 0.70 = 0.35 from column 2, while column 2 takes 0.242 / 0.94 =
// 0.26 from column 1. (x, y) must be on the screen, since only (cx, cy) is range-checked.
float ErrorModel::spread(int x, int y, int cx, int cy) const {
    const int dx = cx - x, dy = cy - y;
    if (dx < -kBlurReach || dx > kBlurReach || dy < -kBlurReach || dy > kBlurReach) return 0;
    if (cx < 1 || cx > kScreenColumns || cy < 1 || cy > kScreenRows) return 0;
    const BlurKernel& k = blurKernel();
    return k[dx + kBlurReach] * k[dy + kBlurReach] / (acrossNorm_[x] * downNorm_[y]);
}

double ErrorModel::sumOfSquares(const LightMap& blurred) const {
    double sum = 0;
    for (const LightValue& v : blurred)
        for (int c = 0; c < channels(); ++c) sum += static_cast<double>(v[c]) * v[c];
    return sum;
}

double ErrorModel::errorFromSum(double sumOfSquares) const {
    // Oklab's channels together are one distance; linear RGB's are averaged.
    const double per = light_ == Light::Linear ? channels() : 1;
    // If every channel differs by 0.1 in all cells, linear RGB gives 0.1, while Oklab gives the
    // square root of 0.03, about 0.173.
    return std::sqrt(sumOfSquares / (static_cast<double>(kMapCells) * per));
}

double ErrorModel::error(const LightMap& target, const ScreenGrid& grid) const {
    return errorFromSum(sumOfSquares(blurredDifference(target, screenMap(grid))));
}

}  // namespace tavorin
