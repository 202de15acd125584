/*
 * Declares the options once, in addOptions, each bound to a field of one Options object; parsing
 * and the completion words are both built from that table. parse lets CLI11 fill the fields, then
 * check refuses leftover words, picks the format from the output's name, applies the preset and
 * asks optionConflict about the result. Usage errors travel as CLI11 exceptions, the ones raised
 * here included, and parse turns them, like the requests for help and version, into o.end. Numbers
 * and choices are checked as text before conversion, so the wording of their errors is decided
 * here.
 */
#include "options/options.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "options/help.h"
#include "options/nearest_word.h"
#include "options/number_option.h"
#include "output/calculator_output.h"
#include "program_name.h"

namespace tavorin::cli {

namespace {

// The order of the pairs matters: where several words share a value, the first is the one shown to
// users.
template <class E>
using Names = std::vector<std::pair<std::string, E>>;

std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool endsWith(const std::string& text, const std::string& end) {
    // Only text is lowered, so end must be given in lower case: "OUT.CAT" ends with ".cat". The
    // size is tested first because the subtraction would wrap around for a shorter text.
    return text.size() >= end.size() && lower(text.substr(text.size() - end.size())) == end;
}

// The words a user is shown for a choice: the first name of each value, so
// that an alias such as "color" is taken but not listed.
template <class E>
std::vector<std::string> shownWords(const Names<E>& names) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A name is an alias when an earlier pair has the same value. In kModes "color" follows
        // "colour" with the same value, so the words shown are "monochrome" and "colour".
        const bool alias = std::any_of(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i),
                                       [&](const auto& earlier) { return earlier.second == names[i].second; });
        if (!alias) words.push_back(names[i].first);
    }
    return words;
}

std::string joined(const std::vector<std::string>& words, const char* between) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
    return text;
}

// An option whose words name values of one of the core's enums, in any
// case. The word is checked first, which words a bad value (with the word
// it may have been meant to be) and refuses the enum's numbers, then mapped
// to its value. Its words are the option's completions.
template <class E>
CLI::Option* addChoice(CLI::App& app, const std::string& flags, E& value, const Names<E>& names,
                       const std::string& help) {
    // Two lists are kept: all has the aliases and decides what is accepted or suggested, while
    // shown leaves them out and is what messages and help print.
    std::vector<std::string> all;
    for (const auto& [word, named] : names) all.push_back(word);
    const std::vector<std::string> shown = shownWords(names);
    // Both lists are captured by value, since CLI11 runs the check during parsing, long after
    // addChoice has returned.
    const auto check = [all, shown](std::string& text) -> std::string {
        // The comparison lowers the typed word, so the words in the tables must be in lower case.
        // The text itself is left as typed: the error quotes it, and the transformer ignores case
        // by itself.
        if (std::find(all.begin(), all.end(), lower(text)) != all.end()) return {};
        std::string why = "'" + text + "' is not one of " + joined(shown, ", ");
        // An alias can be the suggestion: "colr" has 4 letters and so 1 edit allowed, which
        // reaches "color" but not "colour", 2 edits away.
        if (const std::string meant = nearestWord(text, all); !meant.empty()) why += "; did you mean '" + meant + "'?";
        return why;
    };
    // CLI11 puts a new transform in front of those already added, so the check, though added last,
    // runs first. In the other order it would be handed the enum's number in place of the word and
    // refuse it. The empty descriptions keep the validators' own text out of the option's type,
    // which type_name sets to the shown words.
    return app.add_option(flags, value, help)
        ->transform(CLI::CheckedTransformer(names, CLI::ignore_case).description(""))
        ->transform(CLI::Validator(check, ""))
        ->type_name(joined(shown, "|"));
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
// The field behind --tone is a bool, but the user gives a word, so this table maps words to false
// and true as the others map them to enum values.
const Names<bool> kTones{{"none", false}, {"auto", true}};
const Names<Orientation> kOrientations{{"apply", Orientation::Apply}, {"ignore", Orientation::Ignore}};
const Names<ProgramFormat> kFormats{
    {"text", ProgramFormat::Text}, {"cat", ProgramFormat::Cat}, {"picture", ProgramFormat::PictureRecord}};

// Every option, in the order --help lists them, each in its group.
void addOptions(CLI::App& app, Options& o) {
    // The options hold references to the fields of o, so o must still exist whenever app parses.
    // Fields of options that are not given keep the values they had before.
    const char* output = "Output";
    app.add_option("-o,--output", o.output,
                   "the program file (default: beside each IMAGE, or standard output for -); a name "
                   "ending in .cat writes a CAT file; - writes to standard output")
        ->type_name("FILE")
        ->group(output);
    app.add_option("-p,--preview", o.preview,
                   "also write the calculator screen as a PNG of 256 x 128 (its name must end in .png)")
        ->type_name("FILE.png")
        ->group(output);
    addChoice(app, "--format", o.format, kFormats,
              "text (one statement a line, the default unless -o names a .cat file), cat (a transfer "
              "file for the link software) or picture (CAT picture records for the Picture memories)")
        ->group(output);
    app.add_flag("-f,--force", o.force, "replace an existing program or preview file")->group(output);
    app.add_flag("-q,--quiet", o.quiet, "print nothing but errors")->group(output);

    const char* picture = "Picture";
    addChoice(app, "-m,--mode", o.screen.mode, kModes,
              "monochrome (blue on blank, the default) or colour (blue, green and orange)")
        ->group(picture);
    addChoice(app, "--resample", o.load.resample, kResamples,
              "how other sizes become 127 x 63: box (area average, the default) or nearest")
        ->group(picture);
    addChoice(app, "--fit", o.load.fit, kFits,
              "how other shapes fill the screen: stretch (the default), contain (blank margins) or cover "
              "(overflow cropped)")
        ->group(picture);
    addChoice(app, "--placement", o.screen.placement, kPlacements,
              "window (as the Windows program, the default) or screen (every pixel drawn)")
        ->group(picture);
    addChoice(app, "--orientation", o.load.orientation, kOrientations,
              "apply (turn the picture as its EXIF orientation says, the default) or ignore (the stored "
              "layout)")
        ->group(picture);
    app.add_option_function<std::string>(
           "--threshold",
           [&o](const std::string& limit) {
               // One option sets two fields. For "auto", in any case, only the flag changes and
               // the threshold keeps its value; a number clears the flag and is stored.
               o.screen.automaticThreshold = CLI::detail::to_lower(limit) == "auto";
               // stoi cannot throw here: the validator below runs before this function and lets
               // through only "auto" or digits worth 0 to 255.
               if (!o.screen.automaticThreshold) o.screen.threshold = std::stoi(limit);
           },
           "the dark limit, 0 to 255 (default 135): red, green and blue each at most N is dark; auto: "
           "from the picture (Otsu)")
        ->transform(CLI::Validator(
            [](std::string& limit) {
                // "auto" has to be let through first, because wholeNumberProblem would refuse it
                // as not a whole number.
                if (CLI::detail::to_lower(limit) == "auto") return std::string();
                return wholeNumberProblem(limit, 0, 255).value_or(std::string());
            },
            ""))
        ->type_name("N|auto")
        ->group(picture);
    app.add_flag("--invert", o.screen.invert, "Monochrome: blue where the picture is light")->group(picture);

    const char* photo = "Photo";
    addChoice(app, "--preset", o.preset, kPresets,
              "drawing (the Windows program's screen, the default) or photo (cover, screen, tone auto, "
              "dithered, optimised); the options given override it")
        ->group(photo);
    // Both spellings name a single option, so counting "--colours" in check also finds a
    // "--colors" that the user typed. The same holds for --optimise and --optimize.
    addChoice(app, "--colours,--colors", o.screen.colours, kColourMatches,
              "Colour mode: rules (by hue, the default) or nearest (the nearest colour, blank as white)")
        ->group(photo);
    addChoice(app, "--dither", o.screen.dither, kDithers,
              "error diffusion to the calculator's colours (default none), or search: the least error "
              "the size search finds within Floyd-Steinberg's bytes (or --max-size)")
        ->group(photo);
    addChoice(app, "--light", o.screen.light, kLights,
              "what --dither diffuses: perceptual (as light as it looks, ink the preview's blue) or linear "
              "(linear light, ink black, as earlier releases)")
        ->group(photo);
    addChoice(app, "--tone", o.screen.tone.automatic, kTones,
              "auto: the 1st and 99th percentiles of lightness become ink and white. The tone steps act "
              "in this order: --tone, --gamma, --contrast, --brightness")
        ->group(photo);
    app.add_option("--gamma", o.screen.tone.gamma, "0.2 to 5 (default 1): each sRGB component v becomes v^(1/G)")
        ->transform(Decimal(kGammaRange.low, kGammaRange.high))
        ->type_name("G")
        ->group(photo);
    app.add_option("--contrast", o.screen.tone.contrast,
                   "percent from -100 to 100 (default 0): v - 0.5 scaled by 1 + C/100")
        ->transform(Decimal(kToneRange.low, kToneRange.high))
        ->type_name("C")
        ->group(photo);
    app.add_option("--brightness", o.screen.tone.brightness, "percent from -100 to 100 (default 0): B/100 added to v")
        ->transform(Decimal(kToneRange.low, kToneRange.high))
        ->type_name("B")
        ->group(photo);

    const char* calculator = "Calculator";
    app.add_option("--picture", o.picture,
                   "with --format picture: the Picture memory, 1 to 6 (default 1; several pictures: N, N+1, ...)")
        ->transform(WholeNumber(1, kPictureMemories))
        ->type_name("N")
        ->group(calculator);
    app.add_option("--store-pict", o.storePict,
                   "end the program with StoPict N, storing its screen in Picture memory N, 1 to 6 (several in "
                   "one CAT file: N, N+1, ...)")
        ->transform(WholeNumber(1, kPictureMemories))
        ->type_name("N")
        ->group(calculator);
    app.add_option("--name", o.name,
                   "the program's name in the CAT file, 1 to 8 of A-Z and 0-9 (default: from the picture's "
                   "file name; several pictures: NAME, NAME2, ...)")
        ->check(CLI::Validator(
            [](const std::string& name) {
                return isProgramName(name) ? std::string()
                                           : "'" + name + "' is not 1 to 8 characters, each A-Z or 0-9";
            },
            ""))
        ->type_name("NAME")
        ->group(calculator);
    // The two flags write opposite values to one field. When neither is given no callback runs and
    // o.setup keeps its initial value, so the absence of both is not recorded as a "no".
    auto* setup = app.add_flag_callback("--setup", [&o] { o.setup = true; },
                                        "start with the set-up that makes one graph unit one pixel (default for "
                                        "CAT files)")
                      ->group(calculator);
    auto* noSetup = app.add_flag_callback("--no-setup", [&o] { o.setup = false; }, "no set-up (default for text)")
                        ->group(calculator);
    // CLI11 records an exclusion on both options, so one call is enough whichever flag comes
    // first. Giving both raises ExcludesError, which usageLine rewords.
    setup->excludes(noSetup);
    app.add_flag("--optimise,--optimize", o.optimise,
                 "write the fewest statements (rows and columns) that draw the same screen")
        ->group(calculator);
    app.add_option_function<std::uint64_t>(
           "--max-size", [&o](const std::uint64_t& bytes) { o.maxSize = bytes; },
           "the most the program may take on the calculator: a dithered or nearest-colour screen that "
           "takes more is searched for the best one that fits; any other fails, writing nothing")
        ->transform(WholeNumber(1, kMaxSizeTarget))
        ->type_name("BYTES")
        ->group(calculator);

    const char* batch = "Batch";
    // The upper bound is the largest unsigned, so a number too big for that type is refused with
    // the usual wording before any conversion.
    app.add_option("-j,--jobs", o.jobs, "pictures converted at a time (default: one for each processor)")
        ->transform(WholeNumber(1, std::numeric_limits<unsigned>::max()))
        ->type_name("N")
        ->group(batch);
    app.add_option("--decode-limit", o.limits.seconds,
                   "processor seconds one picture may take to decode (default: 2, and 0.05 a megapixel)")
        ->transform(Seconds(kMaxDecodeSeconds))
        ->type_name("SECONDS")
        ->group(batch);

    // CLI11 gives each new App a help flag of its own. Setting it here replaces that flag, which
    // puts it in the last group with this description.
    app.set_help_flag("-h,--help", "print this help and exit")->group("Help");
    app.set_version_flag("--version", std::string(kProgram) + " " TAVORIN_VERSION, "print the version and exit")
        ->group("Help");
    // The positional takes any number of words. It is not marked as required, so that check can
    // report an empty list in its own words.
    app.add_option("IMAGE", o.images, "picture files (BMP, PNG, JPEG, GIF, TIFF, WebP, PNM); - reads standard input");
}

// A usage error of ours, worded as CLI11's are.
[[noreturn]] void usage(const std::string& why) { throw CLI::ValidationError(why); }

// Words the parser did not take: unknown options, with the one meant when
// it is near, or a file whose name starts with a dash.
void checkLeftOver(const CLI::App& app, std::vector<std::string> leftOver) {
    // CLI11 keeps the "--" that ends the options among them.
    leftOver.erase(std::remove(leftOver.begin(), leftOver.end(), "--"), leftOver.end());
    // Only the first leftover word is reported, since one error ends the parse.
    if (leftOver.empty()) return;
    const std::string& word = leftOver.front();
    // A word without a leading dash, or a lone dash, cannot be a mistyped option, so no name is
    // suggested for it.
    if (word.size() < 2 || word[0] != '-') usage("'" + word + "' was not expected");
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        // CLI11 stores names without their dashes. They are put back so that the distance is
        // measured between texts of the same form as the one typed.
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    // The value after "=" would count as edits, so it is cut off: "--mod=colour" becomes "--mod",
    // 1 edit from "--mode". Without "=" the whole word is kept.
    const std::string typed = word.substr(0, word.find('='));
    std::string why = "unknown option '" + typed + "'";
    // The file test uses the whole word, as a file name may itself contain "=". An existing file
    // takes precedence over a suggested option.
    if (access(word.c_str(), F_OK) == 0)
        why += "; to convert the file of that name, put -- before it";
    else if (const std::string meant = nearestWord(typed, names); !meant.empty())
        why += "; did you mean '" + meant + "'?";
    usage(why);
}

// The command line's words for a conflict the core finds.
std::string conflictText(OptionConflict conflict, const CLI::App& app, const Options& o) {
    const auto records = [](const char* option) {
        return std::string(option) + " shapes a drawing program: it has no effect with --format picture";
    };
    // There is no default case, so a compiler that warns of unhandled enumerators will point here
    // when OptionConflict gains a value.
    switch (conflict) {
    case OptionConflict::None: break;
    case OptionConflict::NameWithoutCat: return "--name names a program in a CAT file: it needs --format cat";
    case OptionConflict::PictureWithoutRecords:
        return "--picture chooses the Picture memory of a picture record: it needs --format picture";
    case OptionConflict::StorePictureWithRecords: return records("--store-pict");
    // The message names the flag that was typed. The two exclude each other, so if --setup was not
    // counted it was --no-setup.
    case OptionConflict::SetupWithRecords: return records(app.count("--setup") > 0 ? "--setup" : "--no-setup");
    case OptionConflict::OptimiseWithRecords: return records("--optimise");
    case OptionConflict::PastLastPictureMemory: {
        const int pictures = static_cast<int>(o.images.size());
        // The first memory comes from --picture for picture records and from --store-pict for
        // programs. With 5 pictures from memory 4 the last one needed is 4 - 1 + 5 = 8.
        const int first = o.format == ProgramFormat::PictureRecord ? o.picture : o.storePict;
        return std::to_string(pictures) + " pictures from Picture memory " + std::to_string(first) +
               " on need memories up to " + std::to_string(first - 1 + pictures) + "; the calculator has " +
               std::to_string(kPictureMemories) + " Picture memories";
    }
    case OptionConflict::InvertInColour: return "--invert is for --mode monochrome only";
    case OptionConflict::ColoursInMonochrome: return "--colours is for --mode colour only";
    case OptionConflict::DitherWithRules: return "--dither diffuses to the nearest colours, not with --colours rules";
    case OptionConflict::SearchWithInvert:
        return "--dither search draws the picture's own tones: it does not combine with --invert";
    case OptionConflict::ThresholdWithoutRules:
        return "--threshold is the rules' dark limit: it has no effect with --dither or --colours nearest";
    case OptionConflict::LightWithoutDither: return "--light is the light that --dither diffuses: it needs --dither";
    }
    return {};
}

// Combinations that cannot act are usage errors, all found here.
void check(const CLI::App& app, Options& o) {
    // Leftover words come first because a mistyped option can cause the later errors too: with
    // "--mod" alone, the user should hear of the unknown option and not that no IMAGE was given.
    checkLeftOver(app, app.remaining());
    const std::size_t pictures = o.images.size();
    if (pictures == 0) usage("no IMAGE given");
    // Standard input is one stream, read to its end by the first picture, so a second "-" would
    // find nothing there.
    if (std::count(o.images.begin(), o.images.end(), "-") > 1) usage("- (standard input) can be given only once");
    if (std::count(o.images.begin(), o.images.end(), "-") > 0 && isatty(STDIN_FILENO))
        usage("- reads the picture from standard input, which is a terminal here: pipe a picture into it");
    // The output's name chooses the format, as image tools do, unless
    // --format says.
    if (app.count("--format") == 0 && endsWith(o.output, ".cat")) o.format = ProgramFormat::Cat;
    const bool cat = o.format == ProgramFormat::Cat, output = !o.output.empty();
    // The preview is PNG: a name with another extension is refused rather
    // than given PNG bytes; one without (a device, say) is written into.
    const std::string previewName = o.preview.substr(o.preview.find_last_of('/') + 1);
    // The search starts at the second character, so a leading dot does not make an extension:
    // "shot.jpg" is refused, while ".shot" and "/dev/stdout" pass. Dots in folder names were cut
    // off with the path. An empty name, when no preview is asked for, passes too.
    if (previewName.find('.', 1) != std::string::npos && !endsWith(previewName, ".png"))
        usage("--preview: '" + o.preview + "' does not end in .png: the preview is a PNG");
    if (!o.preview.empty() && pictures > 1) usage("--preview takes one IMAGE only");
    if (pictures > 1 && output && !o.catFile())
        usage("--output takes one IMAGE only, unless it is a .cat file (or --format cat or picture) that holds "
              "them all");
    if (pictures > 1 && !output && !o.name.empty() && cat)
        usage("--name with several IMAGEs needs --output FILE.cat, which holds them all");

    // A value equal to the default may still have been typed, as in "--fit stretch", so what was
    // given is taken from the parser's counts and not from the fields.
    const auto given = [&app](const char* option) { return app.count(option) > 0; };
    GivenOptions asked;
    asked.fit = given("--fit");
    asked.placement = given("--placement");
    asked.threshold = given("--threshold");
    asked.colours = given("--colours");
    asked.dither = given("--dither");
    asked.light = given("--light");
    asked.tone = given("--tone");
    asked.name = !o.name.empty();
    asked.picture = given("--picture");
    asked.storePicture = given("--store-pict");
    asked.setup = given("--setup") || given("--no-setup");
    asked.optimise = given("--optimise");
    // The preset works on copies gathered in one PictureSettings. They are copied back before the
    // conflict test, so that the test and the caller both see the settings after the preset.
    PictureSettings settings{o.load.fit, o.screen, o.optimise};
    applyPreset(o.preset, asked, settings);
    o.load.fit = settings.fit;
    o.screen = settings.screen;
    o.optimise = settings.optimise;
    // The number of pictures counts only when o.album() holds; otherwise optionConflict is given
    // 1, however many IMAGEs there are.
    const int album = o.album() ? static_cast<int>(pictures) : 1;
    const OptionConflict conflict = optionConflict(settings, o.settings(), album, asked);
    if (conflict != OptionConflict::None) usage(conflictText(conflict, app, o));
}

// CLI11's words for what went wrong, made one short line.
std::string usageLine(const CLI::ParseError& e) {
    std::string why = e.what();
    // The class of the error tells which CLI11 sentence to expect. Errors of other classes,
    // including those raised by usage, keep their text.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        // "--mode: 1 required TEXT missing"
        why = why.substr(0, why.find(':')) + " needs a value";
    } else if (dynamic_cast<const CLI::ExcludesError*>(&e)) {
        // "--setup excludes --no-setup"
        const std::size_t at = why.find(" excludes ");
        // 10 is the length of " excludes ", so the rest begins at the second option: "--setup
        // cannot go with --no-setup". If the phrase is not found, the text stays as it is.
        if (at != std::string::npos) why = why.substr(0, at) + " cannot go with " + why.substr(at + 10);
    }
    return std::string(kProgram) + ": " + why + " (try --help)\n";
}

}  // namespace

std::uint64_t Options::sizeCeiling() const {
    // Both conditions must hold for kSmallModelCeiling; a photo in colour, or a drawing in either
    // mode, gets kPracticalCeiling. The preset itself is tested, so giving a photo's settings one
    // by one does not count. The answer is final only after parsing.
    return preset == Preset::Photo && screen.mode == DisplayMode::Monochrome ? kSmallModelCeiling
                                                                            : kPracticalCeiling;
}

Options parse(int argc, char** argv) {
    CLI::App app{"Turns pictures into drawing programs for the Casio GRAPH 65 calculator: each "
                 "picture is shown at 127 x 63, classified into the calculator's colours and "
                 "written as one statement a line (CR LF), or as a CAT file for the calculator's "
                 "link software.",
                 kProgram};
    // Unknown words are collected and not raised as CLI11's own error, so that checkLeftOver can
    // word them and suggest a name.
    app.allow_extras();
    Options o;
    addOptions(app, o);
    try {
        app.parse(argc, argv);
        // check stays inside the try because its usage errors are CLI11 ParseErrors too and should
        // end in the same one-line form.
        check(app, o);
    } catch (const CLI::CallForHelp&) {
        // The help and version requests also derive from ParseError, so they are caught before it;
        // otherwise they would end with 2 as errors do. CLI11 throws them while parsing, before
        // check runs, so --help works without an IMAGE.
        o.end = ParseEnd{0, helpText(app)};
    } catch (const CLI::CallForVersion&) {
        o.end = ParseEnd{0, std::string(kProgram) + " " TAVORIN_VERSION "\n"};
    } catch (const CLI::ParseError& e) {
        o.end = ParseEnd{2, usageLine(e)};
    }
    // After an error the fields may be only partly filled, so a caller has to look at o.end before
    // using them.
    return o;
}

std::vector<OptionWords> optionWords() {
    CLI::App app;
    Options o;
    // The table is built but nothing is parsed; o serves only as something for the options to bind
    // to. Using the same addOptions keeps the completions in step with what parse accepts.
    addOptions(app, o);
    return optionWordsOf(app);
}

}  // namespace tavorin::cli
