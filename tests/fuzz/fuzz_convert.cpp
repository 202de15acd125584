// The whole conversion of tavorin-convert from the bytes of a file: decode,
// scale, sample, classify and write, in both modes. The resampling method
// and the fit follow the length of the input so that all are reached, and
// the last byte picks the screen options of a second conversion.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "invariants.h"
#include "image/load_picture.h"
#include "picture.h"
#include "screen_grid.h"
#include "tavorin/tavorin.h"

namespace {

// An empty string passes too, so a refusal reason needs its own test for emptiness, while an empty
// warning is accepted as it is.
bool oneLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tavorin::cli::initDecoder(argc && *argc > 0 ? (*argv)[0] : "fuzz_convert");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavorin;
    // Both choices come from the length alone, so six lengths in a row cover every pairing: 6
    // gives Box with fit 0, and 11 gives Nearest with fit 5 % 3 = 2.
    const cli::Resample resample = size % 2 ? cli::Resample::Nearest : cli::Resample::Box;
    const Fit fit = static_cast<Fit>(size / 2 % 3);
    auto picture = std::make_unique<Picture>();
    const auto loaded = cli::loadPicture(data, size, {resample, fit}, *picture);
    // A refusal is an ordinary result for arbitrary bytes; only its wording is checked.
    if (!loaded) {
        const std::string reason = cli::describe(loaded.failure());
        if (reason.empty() || !oneLine(reason)) fuzz::violation("refusal reason", reason);
        return 0;
    }
    if (!oneLine(loaded->warning)) fuzz::violation("warning on more than one line", loaded->warning);

    auto samples = std::make_unique<SampleBuffer>();
    samplePicture(*picture, *samples);
    for (const DisplayMode mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
        // Each mode gets a new zeroed grid, so no codes from the monochrome pass can hide a cell
        // the colour pass leaves alone.
        auto grid = std::make_unique<ScreenGrid>();
        classifyCells(*samples, {.mode = mode}, *grid);
        const ProgramFile program = makeProgramFile(screenOf(*grid), {});
        fuzz::requireProgramMatches(program.bytes, program.statements, *grid);
    }

    const std::uint8_t pick = size ? data[size - 1] : 0;
    ScreenOptions options;
    // Bits are shared between options. A pick of 55 gives Colour, Screen, dither 13 % 3 = 1,
    // ColourMatch::Nearest and threshold 55; its bit 32 is set, but invert stays false because the
    // mode is not Monochrome.
    options.mode = pick & 1 ? DisplayMode::Colour : DisplayMode::Monochrome;
    options.placement = pick & 2 ? Placement::Screen : Placement::Window;
    options.dither = static_cast<Dither>(pick / 4 % 3);
    options.colours = pick & 16 ? ColourMatch::Nearest : ColourMatch::Rules;
    options.invert = options.mode == DisplayMode::Monochrome && (pick & 32);
    options.threshold = pick;
    // The byte before the last sets light and tone; a one-byte input has none and uses 0.
    const std::uint8_t more = size > 1 ? data[size - 2] : 0;
    options.light = more & 1 ? Light::Linear : Light::Perceptual;
    options.automaticThreshold = more & 2;
    options.tone.automatic = more & 4;
    // more >> 3 runs from 0 to 31, so dividing by 31 reaches both ends of kGammaRange.
    options.tone.gamma = kGammaRange.low + (more >> 3) * (kGammaRange.high - kGammaRange.low) / 31;
    // Contrast spans -90 to 90 and brightness -84 to 84, with opposite sign rules: a set bit 8
    // makes contrast negative, a set bit 16 makes brightness positive. For more = 184 they are -66
    // and 60.
    options.tone.contrast = (more & 8 ? -1 : 1) * (more >> 4) * 6.0;
    options.tone.brightness = (more & 16 ? 1 : -1) * (more >> 5) * 12.0;
    auto screen = std::make_unique<Screen>();
    renderScreen(*picture, loaded->content, options, *screen);
    const ProgramFile program = makeProgramFile(*screen, {});
    auto grid = std::make_unique<ScreenGrid>();
    // The check compares against a ScreenGrid, so the rendered screen is converted to one first.
    gridOf(*screen, *grid);
    fuzz::requireProgramMatches(program.bytes, program.statements, *grid);
    return 0;
}
