#include "options/options.h"

#include <CLI/CLI.hpp>

#include <utility>

#include "options/number_option.h"
#include "output/calculator_output.h"
#include "program_name.h"

namespace tavorin::cli {

namespace {

template <class E>
using Names = std::vector<std::pair<std::string, E>>;

// An option whose words name values of one of the core's enums, in any
// case. The word is checked against the list first, which words a bad value
// and refuses the enum's numbers, then mapped to its value.
template <class E>
CLI::Option* addChoice(CLI::App& app, const std::string& flags, E& value, const Names<E>& names,
                       const std::string& help, bool showDefault = true) {
    std::vector<std::string> words;
    std::string current;
    for (const auto& [word, named] : names) {
        words.push_back(word);
        if (named == value && current.empty()) current = word;
    }
    CLI::Option* option = app.add_option(flags, value, help)
                              ->transform(CLI::CheckedTransformer(names, CLI::ignore_case).description(""))
                              ->transform(CLI::IsMember(words, CLI::ignore_case))
                              ->type_name("TEXT");
    if (showDefault) option->default_str(current);
    return option;
}

const Names<DisplayMode> kModes{{"monochrome", DisplayMode::Monochrome},
                                {"colour", DisplayMode::Colour},
                                {"color", DisplayMode::Colour}};
const Names<Resample> kResamples{{"box", Resample::Box}, {"nearest", Resample::Nearest}};
const Names<Fit> kFits{{"stretch", Fit::Stretch}, {"contain", Fit::Contain}, {"cover", Fit::Cover}};
const Names<Placement> kPlacements{{"window", Placement::Window}, {"screen", Placement::Screen}};
const Names<ColourMatch> kColourMatches{{"rules", ColourMatch::Rules}, {"nearest", ColourMatch::Nearest}};
const Names<Dither> kDithers{
    {"none", Dither::None},
    {"atkinson", Dither::Atkinson},
    {"floyd-steinberg", Dither::FloydSteinberg},
    {"search", Dither::Search}};
const Names<Preset> kPresets{{"drawing", Preset::Drawing}, {"photo", Preset::Photo}};
const Names<Light> kLights{{"perceptual", Light::Perceptual}, {"linear", Light::Linear}};
const Names<bool> kTones{{"none", false}, {"auto", true}};
const Names<Orientation> kOrientations{{"apply", Orientation::Apply}, {"ignore", Orientation::Ignore}};
const Names<ProgramFormat> kFormats{
    {"text", ProgramFormat::Text}, {"cat", ProgramFormat::Cat}, {"picture", ProgramFormat::PictureRecord}};

// Every option, in the order --help lists them.
void addOptions(CLI::App& app, Options& o) {
    addChoice(app, "-m,--mode", o.screen.mode, kModes, "monochrome (blue on blank) or colour (blue, green, orange)");
    app.add_option("-o,--output", o.output,
                   "program file (one IMAGE only, or several into one CAT file; - for standard output)")
        ->type_name("FILE");
    app.add_option("-p,--preview", o.preview, "preview PNG, 256 x 128 (one IMAGE only)")->type_name("FILE.png");
    addChoice(app, "--resample", o.load.resample, kResamples,
              "how other sizes become 127 x 63: box (area average) or nearest");

    // How the picture fills the screen and how its colours become cells.
    addChoice(app, "--preset", o.preset, kPresets,
              "drawing (the Windows program's screen) or photo (cover, screen, tone auto, dithered, "
              "optimised); the options given override it");
    addChoice(app, "--orientation", o.load.orientation, kOrientations,
              "apply (turn the picture as its EXIF orientation says) or ignore (the stored layout)");
    addChoice(app, "--fit", o.load.fit, kFits,
              "other shapes: stretch, contain (margins blank) or cover (overflow cropped)");
    addChoice(app, "--placement", o.screen.placement, kPlacements,
              "window (as the Windows program) or screen (every pixel drawn)");
    app.add_option_function<std::string>(
           "--threshold",
           [&o](const std::string& limit) {
               o.screen.automaticThreshold = CLI::detail::to_lower(limit) == "auto";
               if (!o.screen.automaticThreshold) o.screen.threshold = std::stoi(limit);
           },
           "dark limit: red, green and blue each at most N is dark; auto: from the picture (Otsu)")
        ->check(CLI::Validator(
            [](const std::string& limit) {
                if (CLI::detail::to_lower(limit) == "auto") return std::string();
                int n = -1;
                return CLI::detail::lexical_cast(limit, n) && n >= 0 && n <= 255
                           ? std::string()
                           : "the dark limit is a whole number from 0 to 255, or auto";
            },
            ""))
        ->type_name("N|auto")
        ->default_str(std::to_string(DARK_LIMIT));
    app.add_flag("--invert", o.screen.invert, "Monochrome: blue where the picture is light");
    addChoice(app, "--colours,--colors", o.screen.colours, kColourMatches,
              "Colour mode: rules (by hue) or nearest (blank as white)");
    addChoice(app, "--dither", o.screen.dither, kDithers,
              "error diffusion to the calculator's colours (nearest, in Colour mode), or search: the "
              "least error the size search finds within Floyd-Steinberg's bytes (or --max-size)");
    addChoice(app, "--light", o.screen.light, kLights,
              "what --dither diffuses: perceptual (as light as it looks, ink the preview's blue) or linear "
              "(linear light, ink black, as earlier releases)");
    addChoice(app, "--tone", o.screen.tone.automatic, kTones,
              "auto: the 1st and 99th percentiles of lightness become ink and white. The tone steps act "
              "in this order: --tone, --gamma, --contrast, --brightness");
    app.add_option("--gamma", o.screen.tone.gamma, "0.2 to 5: each sRGB component v becomes v^(1/G)")
        ->check(CLI::Range(kGammaRange.low, kGammaRange.high))
        ->type_name("G")
        ->capture_default_str();
    app.add_option("--contrast", o.screen.tone.contrast, "percent from -100 to 100: v - 0.5 scaled by 1 + C/100")
        ->check(CLI::Range(kToneRange.low, kToneRange.high))
        ->type_name("C")
        ->capture_default_str();
    app.add_option("--brightness", o.screen.tone.brightness, "percent from -100 to 100: B/100 added to v")
        ->check(CLI::Range(kToneRange.low, kToneRange.high))
        ->type_name("B")
        ->capture_default_str();
    app.add_flag("--optimise,--optimize", o.optimise,
                 "write the fewest statements (rows and columns) that draw the same screen");

    // The program file's form.
    addChoice(app, "--format", o.format, kFormats,
              "text (one statement a line), cat (a transfer file for the link software) or picture "
              "(CAT picture records for the Picture memories); default text",
              false);
    app.add_option("--picture", o.picture,
                   "with --format picture: the Picture memory, 1-6 (several pictures: N, N+1, ...)")
        ->check(CLI::Range(1, kPictureMemories))
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--store-pict", o.storePict,
                   "end the program with StoPict N, storing its screen in Picture memory N, 1-6 "
                   "(several in one CAT file: N, N+1, ...)")
        ->check(CLI::Range(1, kPictureMemories))
        ->type_name("N");
    app.add_option("--name", o.name,
                   "the program's name in the CAT file, 1-8 of A-Z and 0-9; default: made from the "
                   "picture's file name (several pictures: NAME, NAME2, ...)")
        ->check(CLI::Validator(
            [](const std::string& name) {
                return isProgramName(name) ? std::string() : "a program name is 1 to 8 characters, each A-Z or 0-9";
            },
            ""))
        ->type_name("NAME");
    auto* setup = app.add_flag_callback("--setup", [&o] { o.setup = true; },
                                        "start with the set-up that makes one graph unit one pixel (default for cat)");
    auto* noSetup = app.add_flag_callback("--no-setup", [&o] { o.setup = false; }, "no set-up (default for text)");
    setup->excludes(noSetup);
    app.add_option_function<std::uint64_t>(
           "--max-size", [&o](const std::uint64_t& bytes) { o.maxSize = bytes; },
           "the most the program may take on the calculator: a dithered or nearest-colour screen that "
           "takes more is searched for the best one that fits; any other fails, writing nothing")
        ->type_name("BYTES")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 32));

    app.add_flag("-f,--force", o.force, "replace an existing program or preview file");
    app.add_flag("-q,--quiet", o.quiet, "print nothing but errors");
    app.add_option("-j,--jobs", o.jobs, "pictures converted at a time (default: one for each processor)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    app.add_option("--decode-limit", o.limits.seconds,
                   "processor seconds one picture may take to decode (default: 2 and 0.05 a megapixel)")
        ->type_name("SECONDS")
        ->transform(Seconds(kMaxDecodeSeconds));
    app.set_version_flag("--version", std::string(kProgram) + " " TAVORIN_VERSION);
    app.add_option("IMAGE", o.images, "picture files (BMP, PNG, JPEG, GIF, TIFF, WebP, PNM)")->required();
}

// Combinations that cannot act are usage errors, all found here.
void check(const CLI::App& app, Options& o) {
    const auto usage = [](const std::string& why) { throw CLI::ValidationError(why); };
    const std::size_t pictures = o.images.size();
    const bool cat = o.format == ProgramFormat::Cat, output = !o.output.empty();
    const bool pictureRecords = o.format == ProgramFormat::PictureRecord;
    if (!o.preview.empty() && pictures > 1) usage("--preview takes one IMAGE only");
    if (!o.name.empty() && !cat) usage("--name names a program in a CAT file: it needs --format cat");
    if (pictures > 1 && output && !o.catFile())
        usage("--output takes one IMAGE only, unless --format cat or picture puts them all in one file");
    if (app.count("--picture") > 0 && !pictureRecords)
        usage("--picture chooses the Picture memory of a picture record: it needs --format picture");
    if (pictureRecords) {
        for (const char* program : {"--store-pict", "--setup", "--no-setup", "--optimise"})
            if (app.count(program) > 0)
                usage(std::string(program) + " shapes a drawing program: it has no effect with --format picture");
    }
    // An album's pictures take the Picture memories from the first on.
    const int first = pictureRecords ? o.picture : o.storePict;
    if (first > 0 && o.album() && first - 1 + pictures > static_cast<std::size_t>(kPictureMemories))
        usage(std::to_string(pictures) + " pictures from Picture memory " + std::to_string(first) +
              " on need memories up to " + std::to_string(first - 1 + static_cast<int>(pictures)) +
              "; the calculator has " + std::to_string(kPictureMemories) + " Picture memories");
    if (pictures > 1 && !output && !o.name.empty())
        usage("--name with several IMAGEs needs --output FILE.cat, which holds them all");

    const bool colour = o.screen.mode == DisplayMode::Colour;
    const bool coloursGiven = app.count("--colours") > 0;
    const auto given = [&app](const char* option) { return app.count(option) > 0; };
    if (o.preset != Preset::Drawing) {
        // The preset decides what was not given; a dark limit or the rules
        // given mean no dithering.
        const PictureSettings p = presetSettings(o.preset, o.screen.mode);
        if (!given("--fit")) o.load.fit = p.fit;
        if (!given("--placement")) o.screen.placement = p.screen.placement;
        if (!given("--tone")) o.screen.tone.automatic = p.screen.tone.automatic;
        if (!given("--light")) o.screen.light = p.screen.light;
        const bool rulesAsked = given("--threshold") || (coloursGiven && o.screen.colours == ColourMatch::Rules);
        if (!given("--dither") && !rulesAsked) o.screen.dither = p.screen.dither;
        if (!coloursGiven) o.screen.colours = p.screen.colours;
        o.optimise = o.optimise || p.optimise;
    }
    if (o.screen.invert && colour) usage("--invert is for --mode monochrome only");
    if (coloursGiven && !colour) usage("--colours is for --mode colour only");
    if (coloursGiven && o.screen.colours == ColourMatch::Rules && o.screen.dither != Dither::None)
        usage("--dither diffuses to the nearest colours, not with --colours rules");
    if (o.screen.invert && o.screen.dither == Dither::Search)
        usage("--dither search draws the picture's own tones: it does not combine with --invert");
    if (app.count("--threshold") > 0 && !rulesDecide(o.screen))
        usage("--threshold is the rules' dark limit: it has no effect with --dither or --colours nearest");
    if (given("--light") && o.screen.dither == Dither::None)
        usage("--light is the light that --dither diffuses: it needs --dither");
}

}  // namespace

std::uint64_t Options::sizeCeiling() const {
    return preset == Preset::Photo && screen.mode == DisplayMode::Monochrome ? kSmallModelCeiling
                                                                            : kPracticalCeiling;
}

Options parse(int argc, char** argv) {
    CLI::App app{"Turns pictures into drawing programs for the Casio GRAPH 65 calculator.\n"
                 "Each picture is shown at 127 x 63, classified into the calculator's colours\n"
                 "and written as one statement a line (CR LF), or as a CAT file for the\n"
                 "calculator's link software.",
                 kProgram};
    Options o;
    addOptions(app, o);
    try {
        app.parse(argc, argv);
        check(app, o);
    } catch (const CLI::CallForHelp&) {
        o.end = ParseEnd{0, app.help()};
    } catch (const CLI::CallForVersion&) {
        o.end = ParseEnd{0, std::string(kProgram) + " " TAVORIN_VERSION "\n"};
    } catch (const CLI::ParseError& e) {
        o.end = ParseEnd{2, std::string(kProgram) + ": " + e.what() + "\n\n" + app.help()};
    }
    return o;
}

}  // namespace tavorin::cli
