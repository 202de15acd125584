// The page's binding over the core (embind). Options come from the page as
// an object keyed by the command line's long option names, holding only
// the options the user set, with the command line's value words; what is
// left out takes the command line's default. A new option is one entry in
// readOptions.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavorin/picture_format.h"
#include "tavorin/tavorin.h"

using emscripten::val;

namespace tavorin::web {

namespace {

struct PageOptions {
    Fit fit = Fit::Stretch;
    Resample resample = Resample::Box;
    ScreenOptions screen;
    ProgramSettings program;
    std::string name;
    std::string error;  // empty when the options can act together
};

template <class E>
struct Word {
    const char* text;
    E value;
};

bool given(const val& options, const char* key) { return !options[key].isUndefined(); }

// The value of a word option, or the table's first (the default) when not given.
template <class E, std::size_t N>
E word(const val& options, const char* key, const Word<E> (&table)[N], std::string& error) {
    if (!given(options, key)) return table[0].value;
    const std::string text = options[key].as<std::string>();
    for (const Word<E>& w : table)
        if (text == w.text) return w.value;
    if (error.empty()) error = "--" + std::string(key) + ": unknown value '" + text + "'";
    return table[0].value;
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
constexpr Word<ProgramFormat> kFormats[] = {{"text", ProgramFormat::Text}, {"cat", ProgramFormat::Cat}};

PageOptions readOptions(const val& options) {
    PageOptions o;
    std::string& e = o.error;
    ScreenOptions& s = o.screen;
    o.fit = word(options, "fit", kFits, e);
    o.resample = word(options, "resample", kResamples, e);
    s.mode = word(options, "mode", kModes, e);
    s.placement = word(options, "placement", kPlacements, e);
    if (given(options, "threshold") && options["threshold"].isString())
        s.automaticThreshold = options["threshold"].as<std::string>() == "auto";
    else if (given(options, "threshold")) s.threshold = options["threshold"].as<int>();
    s.invert = flag(options, "invert");
    s.colours = word(options, "colours", kColours, e);
    s.dither = word(options, "dither", kDithers, e);
    s.light = word(options, "light", kLights, e);
    s.tone.automatic = word(options, "tone", kTones, e);
    if (given(options, "gamma")) s.tone.gamma = options["gamma"].as<double>();
    if (given(options, "contrast")) s.tone.contrast = options["contrast"].as<double>();
    if (given(options, "brightness")) s.tone.brightness = options["brightness"].as<double>();
    o.program.format = word(options, "format", kFormats, e);
    o.program.setup = given(options, "setup") ? flag(options, "setup") : o.program.format == ProgramFormat::Cat;
    o.program.optimise = flag(options, "optimise");
    if (given(options, "name")) o.name = options["name"].as<std::string>();
    const int storePict = given(options, "store-pict") ? options["store-pict"].as<int>() : 0;
    o.program.storePicture = storePict;

    const bool colour = s.mode == DisplayMode::Colour;
    const bool nearestGiven = given(options, "colours") && s.colours == ColourMatch::Nearest;
    if (s.dither != Dither::None) s.colours = ColourMatch::Nearest;
    if (!e.empty()) return o;
    const auto outside = [](double v, ToneRange r) { return !(v >= r.low && v <= r.high); };
    if (given(options, "threshold") && !s.automaticThreshold && options["threshold"].isString())
        e = "--threshold: a number from 0 to 255, or auto";
    else if (s.threshold < 0 || s.threshold > 255) e = "--threshold: not in 0 to 255";
    else if (outside(s.tone.gamma, kGammaRange)) e = "--gamma: not in 0.2 to 5";
    else if (outside(s.tone.contrast, kToneRange)) e = "--contrast: not in -100 to 100";
    else if (outside(s.tone.brightness, kToneRange)) e = "--brightness: not in -100 to 100";
    else if (s.invert && colour) e = "--invert is for --mode monochrome only";
    else if (given(options, "colours") && !colour) e = "--colours is for --mode colour only";
    else if (given(options, "colours") && !nearestGiven && s.dither != Dither::None)
        e = "--dither diffuses to the nearest colours, not with --colours rules";
    else if (s.invert && s.dither == Dither::Search)
        e = "--dither search draws the picture's own tones: it does not combine with --invert";
    else if (given(options, "threshold") && (s.dither != Dither::None || (colour && nearestGiven)))
        e = "--threshold is the rules' dark limit: it has no effect with --dither or --colours nearest";
    else if (given(options, "light") && s.dither == Dither::None)
        e = "--light is the light that --dither diffuses: it needs --dither";
    else if (given(options, "store-pict") && (storePict < 1 || storePict > kPictureMemories))
        e = "--store-pict: not in 1 to " + std::to_string(kPictureMemories);
    else if (!o.name.empty() && !isProgramName(o.name))
        e = "--name: a program name is 1 to 8 characters, each A-Z or 0-9";
    else if (!o.name.empty() && o.program.format != ProgramFormat::Cat)
        e = "--name names a program in a CAT file: it needs --format cat";
    return o;
}

val bytesOf(const std::string& bytes) {
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data())));
}

// A picture in the frame, made once for each fit and resampling.
class Frame {
public:
    Frame(unsigned long width, unsigned long height, const std::string& fit, const std::string& resample) {
        val options = val::object();
        options.set("fit", fit);
        options.set("resample", resample);
        const PageOptions o = readOptions(options);
        builder_ = std::make_unique<FrameBuilder>(width, height, o.fit, o.resample);
    }
    void addRows(std::uintptr_t rgba, unsigned long count) {
        builder_->addRows(reinterpret_cast<const std::uint8_t*>(rgba), count);
    }
    void finish() {
        picture_ = std::make_unique<Picture>();
        content_ = builder_->finish(*picture_);
        builder_.reset();
    }
    // As the command line renders without --max-size: only Dither::Search
    // searches, within Floyd-Steinberg's size.
    void screen(const ScreenOptions& options, const ProgramSettings& program, ScreenGrid& grid) const {
        renderScreen(*picture_, content_, options, program, std::nullopt, grid);
    }

private:
    std::unique_ptr<FrameBuilder> builder_;
    std::unique_ptr<Picture> picture_;
    PixelArea content_;
};

// An album's programs store their screens in the Picture memories from the
// first on, as the command line's CAT file of several pictures.
std::string checkOptions(const val& options, int pictures) {
    const PageOptions o = readOptions(options);
    const int first = o.program.storePicture;
    if (o.error.empty() && first > 0 && pictures > 1 && o.program.format == ProgramFormat::Cat &&
        first - 1 + pictures > kPictureMemories)
        return std::to_string(pictures) + " pictures from Picture memory " + std::to_string(first) +
               " on need memories up to " + std::to_string(first - 1 + pictures) + "; the calculator has " +
               std::to_string(kPictureMemories) + " Picture memories";
    return o.error;
}

// {bytes, statements, storedSize, preview}: the program file as the command
// line writes it, and the preview as RGBA pixels for a canvas.
// `index` is the picture's place in an album (0 otherwise).
val convert(const Frame& frame, const val& options, const std::string& name, int index) {
    PageOptions o = readOptions(options);
    if (o.program.storePicture > 0) o.program.storePicture += index;
    auto grid = std::make_unique<ScreenGrid>();
    frame.screen(o.screen, o.program, *grid);
    const ProgramFile program = makeProgramFile(*grid, o.program, name);
    auto preview = std::make_unique<PreviewImage>();
    renderPreview(*grid, *preview);
    std::vector<std::uint8_t> rgba;
    rgba.reserve(preview->size() * 4);
    for (const Rgb& c : *preview) rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});

    val result = val::object();
    result.set("bytes", bytesOf(program.bytes));
    result.set("statements", program.statements);
    result.set("storedSize", static_cast<double>(program.storedSize));
    result.set("preview", val::global("Uint8ClampedArray").new_(emscripten::typed_memory_view(rgba.size(), rgba.data())));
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
        .constructor<unsigned long, unsigned long, std::string, std::string>()
        .function("addRows", &Frame::addRows)
        .function("finish", &Frame::finish);
    emscripten::function("checkOptions", &checkOptions);
    emscripten::function("convert", &convert);
    emscripten::function("sniff", &sniff);
    emscripten::function("programName", &programName);
    emscripten::function("albumNames", &albumNames);
}

}  // namespace tavorin::web
