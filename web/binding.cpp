// The page's binding over the core (embind). Options come from the page as
// an object keyed by the command line's long option names, holding only
// the options the user set, with the command line's value words; what is
// left out takes the command line's default, or the preset's choice. A new
// option is one entry in readOptions; which options go together is the
// core's rule, worded by the page.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavorin/picture_format.h"
#include "tavorin/tavorin.h"

using emscripten::val;

namespace tavorin::web {

namespace {

struct PageOptions {
    Preset preset = Preset::Drawing;
    Resample resample = Resample::Box;
    PictureSettings settings;
    ProgramSettings program;
    GivenOptions given;
    std::optional<std::uint64_t> maxSize;
    std::string name;
    // Empty when the options can act together; otherwise a word the page
    // turns into a sentence: a conflict's, or "range:" and the option.
    std::string error;
};

template <class E>
struct Word {
    const char* text;
    E value;
};

bool given(const val& options, const char* key) { return !options[key].isUndefined(); }

// The value of a word option, or `plain` when not given.
template <class E, std::size_t N>
E word(const val& options, const char* key, const Word<E> (&table)[N], E plain, std::string& error) {
    if (!given(options, key)) return plain;
    const std::string text = options[key].as<std::string>();
    for (const Word<E>& w : table)
        if (text == w.text) return w.value;
    if (error.empty()) error = "range:" + std::string(key);
    return plain;
}

// The word of a value, as the page's controls hold it.
template <class E, std::size_t N>
std::string textOf(const Word<E> (&table)[N], E value) {
    for (const Word<E>& w : table)
        if (w.value == value) return w.text;
    return table[0].text;
}

bool flag(const val& options, const char* key) { return given(options, key) && options[key].as<bool>(); }

constexpr Word<DisplayMode> kModes[] = {{"monochrome", DisplayMode::Monochrome}, {"colour", DisplayMode::Colour}};
constexpr Word<Fit> kFits[] = {{"stretch", Fit::Stretch}, {"contain", Fit::Contain}, {"cover", Fit::Cover}};
constexpr Word<Resample> kResamples[] = {{"box", Resample::Box}, {"nearest", Resample::Nearest}};
constexpr Word<Placement> kPlacements[] = {{"window", Placement::Window}, {"screen", Placement::Screen}};
constexpr Word<ColourMatch> kColours[] = {{"rules", ColourMatch::Rules}, {"nearest", ColourMatch::Nearest}};
constexpr Word<Dither> kDithers[] = {
    {"none", Dither::None}, {"atkinson", Dither::Atkinson}, {"floyd-steinberg", Dither::FloydSteinberg}, {"search", Dither::Search}};
constexpr Word<Light> kLights[] = {{"perceptual", Light::Perceptual}, {"linear", Light::Linear}};
constexpr Word<bool> kTones[] = {{"none", false}, {"auto", true}};
constexpr Word<ProgramFormat> kFormats[] = {
    {"text", ProgramFormat::Text}, {"cat", ProgramFormat::Cat}, {"picture", ProgramFormat::PictureRecord}};
constexpr Word<Preset> kPresets[] = {{"drawing", Preset::Drawing}, {"photo", Preset::Photo}};

const char* conflictWord(OptionConflict conflict) {
    switch (conflict) {
    case OptionConflict::None: break;
    case OptionConflict::NameWithoutCat: return "name-without-cat";
    case OptionConflict::PictureWithoutRecords: return "picture-without-records";
    case OptionConflict::StorePictureWithRecords: return "store-pict-with-records";
    case OptionConflict::SetupWithRecords: return "setup-with-records";
    case OptionConflict::OptimiseWithRecords: return "optimise-with-records";
    case OptionConflict::PastLastPictureMemory: return "past-last-picture-memory";
    case OptionConflict::InvertInColour: return "invert-in-colour";
    case OptionConflict::ColoursInMonochrome: return "colours-in-monochrome";
    case OptionConflict::DitherWithRules: return "dither-with-rules";
    case OptionConflict::SearchWithInvert: return "search-with-invert";
    case OptionConflict::ThresholdWithoutRules: return "threshold-without-rules";
    case OptionConflict::LightWithoutDither: return "light-without-dither";
    }
    return "";
}

// A whole number option in low..high, or `plain` when not given.
template <class T>
T number(const val& options, const char* key, T low, T high, T plain, std::string& error) {
    if (!given(options, key)) return plain;
    const double v = options[key].isNumber() ? options[key].as<double>() : -1e300;
    if (!(v >= static_cast<double>(low) && v <= static_cast<double>(high)) || v != static_cast<double>(static_cast<T>(v))) {
        if (error.empty()) error = "range:" + std::string(key);
        return plain;
    }
    return static_cast<T>(v);
}

double decimal(const val& options, const char* key, ToneRange range, double plain, std::string& error) {
    if (!given(options, key)) return plain;
    const double v = options[key].isNumber() ? options[key].as<double>() : range.low - 1;
    if (!(v >= range.low && v <= range.high)) {
        if (error.empty()) error = "range:" + std::string(key);
        return plain;
    }
    return v;
}

// The options of a file of `pictures` pictures, the preset applied and
// checked as the command line checks them.
PageOptions readOptions(const val& options, int pictures = 1) {
    PageOptions o;
    std::string& e = o.error;
    GivenOptions& g = o.given;
    ScreenOptions& s = o.settings.screen;
    o.preset = word(options, "preset", kPresets, Preset::Drawing, e);
    o.settings.fit = word(options, "fit", kFits, Fit::Stretch, e);
    o.resample = word(options, "resample", kResamples, Resample::Box, e);
    s.mode = word(options, "mode", kModes, DisplayMode::Monochrome, e);
    s.placement = word(options, "placement", kPlacements, Placement::Window, e);
    if (given(options, "threshold") && options["threshold"].isString()) {
        s.automaticThreshold = options["threshold"].as<std::string>() == "auto";
        if (!s.automaticThreshold && e.empty()) e = "range:threshold";
    } else {
        s.threshold = number(options, "threshold", 0, 255, DARK_LIMIT, e);
    }
    s.invert = flag(options, "invert");
    s.colours = word(options, "colours", kColours, ColourMatch::Rules, e);
    s.dither = word(options, "dither", kDithers, Dither::None, e);
    s.light = word(options, "light", kLights, Light::Perceptual, e);
    s.tone.automatic = word(options, "tone", kTones, false, e);
    s.tone.gamma = decimal(options, "gamma", kGammaRange, 1, e);
    s.tone.contrast = decimal(options, "contrast", kToneRange, 0, e);
    s.tone.brightness = decimal(options, "brightness", kToneRange, 0, e);
    o.settings.optimise = flag(options, "optimise");
    o.program.format = word(options, "format", kFormats, ProgramFormat::Text, e);
    o.program.setup = given(options, "setup") ? flag(options, "setup") : o.program.format == ProgramFormat::Cat;
    o.program.storePicture = number(options, "store-pict", 1, kPictureMemories, 0, e);
    o.program.pictureMemory = number(options, "picture", 1, kPictureMemories, 1, e);
    if (given(options, "max-size"))
        o.maxSize = number<std::uint64_t>(options, "max-size", 1, kMaxSizeTarget, 1, e);
    if (given(options, "name")) o.name = options["name"].as<std::string>();
    if (!o.name.empty() && !isProgramName(o.name) && e.empty()) e = "name-invalid";

    for (const auto& [key, is] : {std::pair{"fit", &g.fit}, {"placement", &g.placement}, {"threshold", &g.threshold},
                                  {"colours", &g.colours}, {"dither", &g.dither}, {"light", &g.light},
                                  {"tone", &g.tone}, {"picture", &g.picture}, {"store-pict", &g.storePicture},
                                  {"setup", &g.setup}, {"optimise", &g.optimise}})
        *is = given(options, key);
    g.name = !o.name.empty();
    applyPreset(o.preset, g, o.settings);
    o.program.optimise = o.settings.optimise;
    if (e.empty()) e = conflictWord(optionConflict(o.settings, o.program, pictures, g));
    return o;
}

val bytesOf(const std::string& bytes) {
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data())));
}

// A picture in the frame, made once for each fit and resampling.
class Frame {
public:
    // `layout` "bgrx": the rows come in the browser's own opaque layout
    // (blue first, the fourth byte unused); otherwise RGBA.
    Frame(unsigned long width, unsigned long height, const std::string& fit, const std::string& resample,
          const std::string& layout) {
        val options = val::object();
        options.set("fit", fit);
        options.set("resample", resample);
        const PageOptions o = readOptions(options);
        const PixelLayout pixels = layout == "bgrx" ? PixelLayout::Bgrx : PixelLayout::Rgba;
        builder_ = std::make_unique<FrameBuilder>(width, height, o.settings.fit, o.resample, pixels);
    }
    void addRows(std::uintptr_t rgba, unsigned long count) {
        builder_->addRows(reinterpret_cast<const std::uint8_t*>(rgba), count);
    }
    void finish() {
        picture_ = std::make_unique<Picture>();
        content_ = builder_->finish(*picture_);
        builder_.reset();
    }
    // As the command line renders: with a size, a dithered or nearest-colour
    // screen is searched for within it.
    ScreenFit screen(const ScreenOptions& options, const ProgramSettings& program, std::optional<std::size_t> maxSize,
                     Screen& screen) const {
        return renderScreen(*picture_, content_, options, program, maxSize, screen);
    }

private:
    std::unique_ptr<FrameBuilder> builder_;
    std::unique_ptr<Picture> picture_;
    PixelArea content_;
};

// {error, fit, resample} for a file of `pictures` pictures: the word of
// what stops the options acting together (empty when nothing does), and
// the frame they ask for, the preset applied.
val checkOptions(const val& options, int pictures) {
    const PageOptions o = readOptions(options, pictures);
    val result = val::object();
    result.set("error", o.error);
    result.set("fit", textOf(kFits, o.settings.fit));
    result.set("resample", textOf(kResamples, o.resample));
    return result;
}

// {bytes, statements, storedSize, nothingFits, preview}: the program file as
// the command line writes it, and the preview as RGBA pixels for a canvas.
// `index` is the picture's place in an album of `pictures` (0 and 1
// otherwise): its programs store their screens, or its records fill the
// Picture memories, from the first on, and each is searched within an
// equal share of the size.
val convert(const Frame& frame, const val& options, const std::string& name, int index, int pictures) {
    PageOptions o = readOptions(options, pictures);
    if (o.program.storePicture > 0) o.program.storePicture += index;
    o.program.pictureMemory += index;
    // size_t is 32 bits here: a share past it bounds nothing, as no program
    // comes near.
    std::optional<std::size_t> share;
    if (o.maxSize)
        share = static_cast<std::size_t>(std::min<std::uint64_t>(
            std::max<std::uint64_t>(1, *o.maxSize / static_cast<std::uint64_t>(std::max(pictures, 1))),
            std::numeric_limits<std::size_t>::max()));
    auto screen = std::make_unique<Screen>();
    const ScreenFit fit = frame.screen(o.settings.screen, o.program, share, *screen);
    const ProgramFile program = makeProgramFile(*screen, o.program, name);
    auto preview = std::make_unique<PreviewImage>();
    renderPreview(*screen, *preview);
    std::vector<std::uint8_t> rgba;
    rgba.reserve(preview->size() * 4);
    for (const Rgb& c : *preview) rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});

    val result = val::object();
    result.set("bytes", bytesOf(program.bytes));
    result.set("statements", program.statements);
    result.set("storedSize", static_cast<double>(program.storedSize));
    result.set("nothingFits", fit.outcome == FitOutcome::NothingFits);
    result.set("preview", val::global("Uint8ClampedArray").new_(emscripten::typed_memory_view(rgba.size(), rgba.data())));
    return result;
}

// The sizes the page's gauges measure against, the command line's ceilings.
val ceilings() {
    val result = val::object();
    result.set("practical", static_cast<double>(kPracticalCeiling));
    result.set("smallModel", static_cast<double>(kSmallModelCeiling));
    return result;
}

// What the page offers to show a preset's choices: the picture options it
// sets, as the controls' words.
val presetOptions(const std::string& preset, const std::string& mode) {
    val options = val::object();
    options.set("preset", preset);
    options.set("mode", mode);
    const PictureSettings p = readOptions(options).settings;
    val result = val::object();
    result.set("fit", textOf(kFits, p.fit));
    result.set("placement", textOf(kPlacements, p.screen.placement));
    result.set("colours", textOf(kColours, p.screen.colours));
    result.set("dither", textOf(kDithers, p.screen.dither));
    result.set("light", textOf(kLights, p.screen.light));
    result.set("tone", p.screen.tone.automatic);
    result.set("optimise", p.optimise);
    return result;
}

// The declared size, before anything is decoded: {format, width, height}
// (format null when the file is no picture we read; width 0 when unknown).
val sniff(std::uintptr_t data, std::size_t size) {
    const PictureFormat f = sniffFormat(reinterpret_cast<const std::uint8_t*>(data), size);
    val result = val::object();
    result.set("format", f.name ? val(std::string(f.name)) : val::null());
    result.set("width", f.sizeKnown ? static_cast<double>(f.width) : 0.0);
    result.set("height", f.sizeKnown ? static_cast<double>(f.height) : 0.0);
    return result;
}

std::string programName(const std::string& fileName) {
    const auto dot = fileName.find_last_of('.');
    return programNameFrom(dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot));
}

val albumNames(const val& fileNames, const std::string& name) {
    std::vector<std::string> wanted;
    for (int i = 0, n = fileNames["length"].as<int>(); i < n; ++i)
        wanted.push_back(name.empty() ? programName(fileNames[i].as<std::string>()) : name);
    val result = val::array();
    for (const std::string& unique : uniqueProgramNames(wanted)) result.call<void>("push", unique);
    return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(tavorin) {
    emscripten::class_<Frame>("Frame")
        .constructor<unsigned long, unsigned long, std::string, std::string, std::string>()
        .function("addRows", &Frame::addRows)
        .function("finish", &Frame::finish);
    emscripten::function("checkOptions", &checkOptions);
    emscripten::function("convert", &convert);
    emscripten::function("sniff", &sniff);
    emscripten::function("ceilings", &ceilings);
    emscripten::function("presetOptions", &presetOptions);
    emscripten::function("programName", &programName);
    emscripten::function("albumNames", &albumNames);
}

}  // namespace tavorin::web
