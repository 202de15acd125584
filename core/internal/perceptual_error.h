// How far a screen is from the picture it shows, as a person sees it: every
// picture pixel and every screen cell becomes a value of light, both are
// blurred by one cell (the eye mixes neighbouring cells), and the blurred
// values are compared.
//
// Perceptual light, the measure to aim at: in Monochrome the perceived
// lightness (the sRGB-encoded luma, 0..1), blank as paper white and ink at
// the lightness of the preview's blue, not black; in Colour Oklab, blank as
// paper white and every other code at its preview colour.
// Linear light, the measure of earlier releases, kept beside it: linear
// luminance with ink black (Monochrome), linear RGB (Colour).
//
// A search that moves cells one at a time can keep the blurred difference
// and update it locally: changing cell c by delta changes the blurred
// difference at p by -spread(p, c) * delta, for p within kBlurReach of c.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "tavorin/tavorin.h"

namespace tavorin {

// A value of light: Monochrome uses channel 0 only, Colour all three.
using LightValue = std::array<float, 3>;

// One value for each screen cell x 1..127, y 1..63, row-major.
using LightMap = std::vector<LightValue>;
inline constexpr std::size_t kMapCells = static_cast<std::size_t>(kScreenColumns) * kScreenRows;
inline std::size_t mapIndex(int x, int y) {
    return static_cast<std::size_t>(y - 1) * kScreenColumns + static_cast<std::size_t>(x - 1);
}

// The blur: a Gaussian of sigma one cell, cut at three cells (beyond that
// its weight is under 1 %), applied across then down. The weights sum to 1.
inline constexpr int kBlurReach = 3;
using BlurKernel = std::array<float, 2 * kBlurReach + 1>;
const BlurKernel& blurKernel();

class ErrorModel {
public:
    ErrorModel(DisplayMode mode, Light light);

    DisplayMode mode() const { return mode_; }
    Light light() const { return light_; }
    int channels() const { return mode_ == DisplayMode::Colour ? 3 : 1; }

    // The light of a picture colour, and of a screen cell of each code.
    LightValue pixelValue(Rgb colour) const;
    const LightValue& cellValue(ColourCode code) const { return cells_[code & 3]; }

    // The target: what each screen cell shows of the picture, from the
    // samples, or from a frame at a placement (cells beyond it read the
    // window's background, as sampling does).
    LightMap targetMap(const SampleBuffer& samples) const;
    LightMap targetMap(const Picture& picture, Placement placement) const;
    LightMap screenMap(const ScreenGrid& grid) const;

    // Both maps blurred and subtracted: at each cell, the kernel's weights
    // that fall on the screen are renormalised, so that the edges count as
    // much as the middle. target minus screen.
    LightMap blurredDifference(const LightMap& target, const LightMap& screen) const;

    // The weight with which cell (cx, cy) enters the blurred value at cell
    // (x, y): zero beyond kBlurReach.
    float spread(int x, int y, int cx, int cy) const;

    // The sum of squares of a blurred difference, and the error it makes:
    // the RMS over the cells (Colour in linear light: over the channels too).
    double sumOfSquares(const LightMap& blurred) const;
    double errorFromSum(double sumOfSquares) const;

    // The whole screen's error against a target.
    double error(const LightMap& target, const ScreenGrid& grid) const;

private:
    DisplayMode mode_;
    Light light_;
    std::array<LightValue, 4> cells_;
    std::array<float, kScreenColumns + 1> acrossNorm_;  // indexed by x
    std::array<float, kScreenRows + 1> downNorm_;       // indexed by y
};

}  // namespace tavorin
