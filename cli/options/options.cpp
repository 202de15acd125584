#include "options/options.h"

#include <CLI/CLI.hpp>

#include <utility>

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
    {"none", Dither::None}, {"atkinson", Dither::Atkinson}, {"floyd-steinberg", Dither::FloydSteinberg}};
const Names<ProgramFormat> kFormats{{"text", ProgramFormat::Text}, {"cat", ProgramFormat::Cat}};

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
    addChoice(app, "--fit", o.load.fit, kFits,
              "other shapes: stretch, contain (margins blank) or cover (overflow cropped)");
    addChoice(app, "--placement", o.screen.placement, kPlacements,
              "window (as the Windows program) or screen (every pixel drawn)");
    app.add_option("--threshold", o.screen.threshold, "dark limit: red, green and blue each at most N is dark")
        ->check(CLI::Range(0, 255))
        ->type_name("N")
        ->capture_default_str();
    app.add_flag("--invert", o.screen.invert, "Monochrome: blue where the picture is light");
    addChoice(app, "--colours,--colors", o.screen.colours, kColourMatches,
              "Colour mode: rules (by hue) or nearest (blank as white)");
    addChoice(app, "--dither", o.screen.dither, kDithers,
              "error diffusion to the calculator's colours (nearest, in Colour mode)");
    app.add_flag("--optimise,--optimize", o.optimise,
                 "write the fewest statements (rows and columns) that draw the same screen");

    // The program file's form.
    addChoice(app, "--format", o.format, kFormats,
              "text (one statement a line) or cat (a transfer file for the link software); default text", false);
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
           "fail, writing nothing, when the program takes more than BYTES on the calculator")
        ->type_name("BYTES")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 32));

    app.add_flag("-f,--force", o.force, "replace an existing program or preview file");
    app.add_flag("-q,--quiet", o.quiet, "print nothing but errors");
    app.add_option("-j,--jobs", o.jobs, "pictures converted at a time (default: one for each processor)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    app.add_option("--decode-limit", o.limits.seconds,
                   "seconds one picture may take to decode (default: 2 and 0.05 a megapixel)")
        ->type_name("SECONDS")
        ->check(CLI::PositiveNumber);
    app.set_version_flag("--version", std::string(kProgram) + " " TAVORIN_VERSION);
    app.add_option("IMAGE", o.images, "picture files (BMP, PNG, JPEG, GIF, TIFF, WebP, PNM)")->required();
}

// Combinations that cannot act are usage errors, all found here; then what
// one option implies for another is settled.
void check(const CLI::App& app, Options& o) {
    const auto usage = [](const char* why) { throw CLI::ValidationError(why); };
    const std::size_t pictures = o.images.size();
    const bool cat = o.format == ProgramFormat::Cat, output = !o.output.empty();
    if (!o.preview.empty() && pictures > 1) usage("--preview takes one IMAGE only");
    if (!o.name.empty() && !cat) usage("--name names a program in a CAT file: it needs --format cat");
    if (pictures > 1 && output && !cat)
        usage("--output takes one IMAGE only, unless --format cat puts them all in one file");
    if (pictures > 1 && !output && !o.name.empty())
        usage("--name with several IMAGEs needs --output FILE.cat, which holds them all");

    const bool colour = o.screen.mode == DisplayMode::Colour;
    const bool dither = o.screen.dither != Dither::None;
    const bool coloursGiven = app.count("--colours") > 0;
    const bool nearestGiven = o.screen.colours == ColourMatch::Nearest;
    if (o.screen.invert && colour) usage("--invert is for --mode monochrome only");
    if (coloursGiven && !colour) usage("--colours is for --mode colour only");
    if (coloursGiven && !nearestGiven && dither)
        usage("--dither diffuses to the nearest colours, not with --colours rules");
    const bool rulesApply = !dither && (!colour || !nearestGiven);
    if (app.count("--threshold") > 0 && !rulesApply)
        usage("--threshold is the rules' dark limit: it has no effect with --dither or --colours nearest");
    if (dither) o.screen.colours = ColourMatch::Nearest;
}

}  // namespace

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
