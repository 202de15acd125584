#include "dither.h"

#include <algorithm>
#include <cstddef>

namespace tavorin {

namespace {

struct Share {
    int dx, dy;
    float weight;
};

// Floyd and Steinberg hand on all of the error; Atkinson three quarters of
// it, over a wider reach, which keeps contrast at the cost of extreme tones.
constexpr Share kFloydSteinberg[] = {{1, 0, 7 / 16.f}, {-1, 1, 3 / 16.f}, {0, 1, 5 / 16.f}, {1, 1, 1 / 16.f}};
constexpr Share kAtkinson[] = {{1, 0, 1 / 8.f}, {2, 0, 1 / 8.f}, {-1, 1, 1 / 8.f},
                               {0, 1, 1 / 8.f}, {1, 1, 1 / 8.f}, {0, 2, 1 / 8.f}};

}  // namespace

std::vector<int> diffuseErrors(Dither kernel, int width, int height, std::vector<LightValue>& values,
                               const DiffusionLevels& levels) {
    std::vector<int> chosen(values.size(), 0);
    const Share* shares = kernel == Dither::Atkinson ? kAtkinson : kFloydSteinberg;
    const std::size_t shareCount = kernel == Dither::Atkinson ? std::size(kAtkinson) : std::size(kFloydSteinberg);
    const int channels = levels.channels;

    for (int y = 0; y < height; ++y) {
        const bool leftward = y % 2 == 1;
        const int step = leftward ? -1 : 1;
        for (int i = 0; i < width; ++i) {
            const int x = leftward ? width - 1 - i : i;
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            LightValue v{0, 0, 0};
            for (int c = 0; c < channels; ++c) v[c] = std::clamp(values[at][c], levels.low[c], levels.high[c]);
            const int level = levels.choose(v);
            chosen[at] = level;
            LightValue error{0, 0, 0};
            for (int c = 0; c < channels; ++c) error[c] = v[c] - levels.levels[level][c];
            for (std::size_t k = 0; k < shareCount; ++k) {
                const int nx = x + shares[k].dx * step, ny = y + shares[k].dy;
                if (nx < 0 || nx >= width || ny >= height) continue;
                LightValue& n = values[static_cast<std::size_t>(ny) * width + nx];
                for (int c = 0; c < channels; ++c) n[c] += error[c] * shares[k].weight;
            }
        }
    }
    return chosen;
}

}  // namespace tavorin
