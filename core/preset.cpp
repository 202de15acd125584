#include "tavorin/tavorin.h"

namespace tavorin {

// The photo preset was chosen by looking at the benchmark's photos side by
// side under the candidate settings (bench/quality_bench.cpp writes the
// sheet); the benchmark also checks that its programs fit the calculator.
PictureSettings presetSettings(Preset preset, DisplayMode mode) {
    PictureSettings s;
    s.screen.mode = mode;
    if (preset == Preset::Drawing) return s;
    s.fit = Fit::Cover;
    s.screen.placement = Placement::Screen;
    s.screen.light = Light::Perceptual;
    s.screen.tone.automatic = true;
    s.optimise = true;
    if (mode == DisplayMode::Colour) {
        s.screen.colours = ColourMatch::Nearest;
        s.screen.dither = Dither::Atkinson;
    } else {
        s.screen.dither = Dither::FloydSteinberg;
    }
    return s;
}

}  // namespace tavorin
