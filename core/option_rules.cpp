/*
 * Merges a preset into the settings and finds options that contradict each other. applyPreset
 * writes only the options that given does not mark, so an explicit choice outlasts the preset.
 * optionConflict changes nothing and reports the first clash it meets, reading the dither, light
 * and colours that applyPreset may have set, so its answer depends on whether the preset has been
 * applied.
 */
#include "tavorin/tavorin.h"

namespace tavorin {

void applyPreset(Preset preset, const GivenOptions& given, PictureSettings& settings) {
    if (preset == Preset::Drawing) return;
    ScreenOptions& s = settings.screen;
    // The preset depends on the mode, which is not changed here, so s.mode must be final before
    // the call.
    const PictureSettings p = presetSettings(preset, s.mode);
    if (!given.fit) settings.fit = p.fit;
    if (!given.placement) s.placement = p.screen.placement;
    if (!given.tone) s.tone.automatic = p.screen.tone.automatic;
    if (!given.light) s.light = p.screen.light;
    // Asking for the rules also holds the dither as it stands: in Colour, explicit Rules with a
    // preset's dither would end as DitherWithRules.
    const bool rulesAsked = given.threshold || (given.colours && s.colours == ColourMatch::Rules);
    if (!given.dither && !rulesAsked) s.dither = p.screen.dither;
    if (!given.colours) s.colours = p.screen.colours;
    if (!given.optimise) settings.optimise = p.optimise;
}

OptionConflict optionConflict(const PictureSettings& settings, const ProgramSettings& program, int pictures,
                              const GivenOptions& given) {
    using enum OptionConflict;
    const bool records = program.format == ProgramFormat::PictureRecord;
    if (given.name && program.format != ProgramFormat::Cat) return NameWithoutCat;
    if (given.picture && !records) return PictureWithoutRecords;
    if (records && given.storePicture) return StorePictureWithRecords;
    if (records && given.setup) return SetupWithRecords;
    if (records && given.optimise) return OptimiseWithRecords;
    // An album's pictures take the Picture memories from the first on.
    const int first = records ? program.pictureMemory : program.storePicture;
    // With six memories, three pictures from memory 5 would end at 5 - 1 + 3 = 7. A first of 0
    // skips the test.
    if (first > 0 && pictures > 1 && program.format != ProgramFormat::Text && first - 1 + pictures > kPictureMemories)
        return PastLastPictureMemory;

    const ScreenOptions& s = settings.screen;
    const bool colour = s.mode == DisplayMode::Colour;
    if (s.invert && colour) return InvertInColour;
    if (given.colours && !colour) return ColoursInMonochrome;
    if (given.colours && s.colours == ColourMatch::Rules && s.dither != Dither::None) return DitherWithRules;
    if (s.invert && s.dither == Dither::Search) return SearchWithInvert;
    if (given.threshold && !rulesDecide(s)) return ThresholdWithoutRules;
    // Only a light that was asked for is refused; one filled in by a preset passes with dither
    // None.
    if (given.light && s.dither == Dither::None) return LightWithoutDither;
    return None;
}

}  // namespace tavorin
