// tavorin-convert: pictures to GRAPH 65 drawing programs.
#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "calculator_options.h"
#include "calculator_output.h"
#include "load_picture.h"
#include "output_plan.h"
#include "preview_png.h"
#include "replace_file.h"
#include "tavorin.h"

namespace {

using namespace tavorin;

constexpr const char* kProgram = "tavorin-convert";

struct Options {
    DisplayMode mode = DisplayMode::Monochrome;
    cli::Resample resample = cli::Resample::Box;
    std::string output;
    std::string preview;
    bool optimise = false;
    bool force = false;
    bool quiet = false;
    cli::CalculatorOptions calculator;
    std::vector<std::string> images;

    bool album() const {
        return calculator.format == cli::Format::Cat && !output.empty() && images.size() > 1;
    }
};

void fail(const std::string& file, const std::string& reason) {
    std::cerr << kProgram << ": " << file << ": " << reason << '\n';
}

std::string defaultOutput(const std::string& image, const std::string& extension) {
    const auto slash = image.find_last_of('/');
    const auto dot = image.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return image.substr(0, dot) + extension;
    return image + extension;
}

// Writes the file to standard output; a closed or full output is a failure.
std::error_code writeToStdout(const std::string& bytes) {
    std::cout.flush();
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        const std::error_code error{errno ? errno : EIO, std::generic_category()};
        std::clearerr(stdout);
        return error;
    }
    return {};
}

// Writes the bytes to standard output for "-", else prepares them in file,
// to be published with the picture's other files. Empty on success, else
// the reason.
std::string prepareOutput(const std::string& output, const std::string& bytes, Existing existing,
                          PendingFile& file) {
    if (output == "-") {
        if (const std::error_code error = writeToStdout(bytes)) return "cannot write to standard output: " + error.message();
        return {};
    }
    const auto write = [&](std::ostream& out) { return static_cast<bool>(out << bytes); };
    if (const std::error_code error = file.prepare(output, write, existing))
        return cli::writeFailure("output", output, error);
    return {};
}

// The picture's calculator screen, or null once the failure is reported.
std::unique_ptr<ScreenGrid> screenOf(const std::string& image, const Options& opt) {
    auto picture = std::make_unique<Picture>();
    const cli::LoadOutcome loaded = cli::loadPicture(image, opt.resample, *picture);
    if (!loaded.ok) {
        fail(image, loaded.error);
        return nullptr;
    }
    if (!loaded.warning.empty()) std::cerr << kProgram << ": " << image << ": warning: " << loaded.warning << '\n';

    auto samples = std::make_unique<SampleBuffer>();
    auto grid = std::make_unique<ScreenGrid>();
    samplePicture(*picture, *samples);
    classifyCells(*samples, opt.mode, *grid);
    return grid;
}

const char* modeName(DisplayMode mode) { return mode == DisplayMode::Colour ? "colour" : "monochrome"; }

// Says what the size calls for; false when it is a failure.
bool sizeAllowed(const std::string& file, std::uint64_t storedSize, bool several, const Options& opt) {
    const cli::SizeVerdict verdict = cli::judgeSize(storedSize, opt.calculator.maxSize, opt.optimise, several);
    if (!verdict.message.empty()) fail(file, verdict.message);
    return !verdict.fails;
}

bool convert(const std::string& image, const Options& opt, cli::OutputPlan& plan) {
    const bool toStdout = opt.output == "-";
    const std::string output =
        opt.output.empty() ? defaultOutput(image, opt.calculator.extension()) : opt.output;

    if (const std::string refusal = plan.claim(image, {output, opt.preview}); !refusal.empty()) {
        fail(image, refusal);
        return false;
    }

    const auto grid = screenOf(image, opt);
    if (!grid) return false;

    // Every file of the picture is made complete before any is published,
    // so a failure leaves all of them as they were.
    PendingFile previewFile, programFile;
    if (!opt.preview.empty()) {
        if (auto ec = cli::preparePreviewPng(previewFile, opt.preview, *grid, plan.existing())) {
            fail(image, cli::writeFailure("preview", opt.preview, ec));
            return false;
        }
    }

    const cli::BuiltProgram program = cli::buildProgram(*grid, opt.calculator.settings(opt.optimise));
    if (!sizeAllowed(image, program.storedSize, false, opt)) return false;
    const std::string name = opt.calculator.name.empty() ? cli::programNameForPicture(image) : opt.calculator.name;
    const std::string bytes = cli::programFile(program, opt.calculator.format, name);
    if (const std::string why = prepareOutput(output, bytes, plan.existing(), programFile); !why.empty()) {
        fail(image, why);
        return false;
    }

    const std::string refusal = cli::publishTogether(toStdout ? nullptr : &programFile, output,
                                                     opt.preview.empty() ? nullptr : &previewFile, opt.preview);
    if (!refusal.empty()) {
        fail(image, refusal);
        return false;
    }

    if (!opt.quiet) {
        std::cerr << image << " -> " << (toStdout ? "(standard output)" : output) << ": "
                  << cli::programSummary(modeName(opt.mode), program, bytes.size());
        if (!opt.preview.empty()) std::cerr << ", preview " << opt.preview;
        std::cerr << '\n';
    }
    return true;
}

// Several pictures in one CAT file: written whole, or not at all when any
// picture fails.
bool convertAlbum(const Options& opt, cli::OutputPlan& plan) {
    if (const std::string refusal = plan.claim(opt.images.front(), {opt.output, {}}); !refusal.empty()) {
        fail(opt.images.front(), refusal);
        return false;
    }
    const std::vector<std::string> names = cli::albumNames(opt.images, opt.calculator.name);
    cli::Album album(opt.calculator.settings(opt.optimise));
    std::size_t failed = 0;
    for (std::size_t i = 0; i < opt.images.size(); ++i) {
        const auto grid = screenOf(opt.images[i], opt);
        if (grid)
            album.add(opt.images[i], names[i], *grid);
        else
            ++failed;
    }
    const bool toStdout = opt.output == "-";
    const std::string target = toStdout ? "(standard output)" : opt.output;
    if (failed > 0) {
        fail(target, "not written: " + std::to_string(failed) + " of " + std::to_string(opt.images.size()) +
                         " pictures failed");
        return false;
    }
    if (!sizeAllowed(target, album.storedSize(), true, opt)) return false;
    PendingFile file;
    std::string why = prepareOutput(opt.output, album.file(), plan.existing(), file);
    if (why.empty()) why = cli::publishTogether(toStdout ? nullptr : &file, opt.output, nullptr, {});
    if (!why.empty()) {
        fail(target, why);
        return false;
    }
    if (!opt.quiet)
        for (const cli::Album::Record& r : album.records())
            std::cerr << r.picture << " -> " << target << " (" << r.name
                      << "): " << cli::programSummary(modeName(opt.mode), r.program, r.bytes.size()) << '\n';
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Turns pictures into drawing programs for the Casio GRAPH 65 calculator.\n"
                 "Each picture is shown at 127 x 63, classified into the calculator's colours\n"
                 "and written as one statement a line (CR LF), or as a CAT file for the\n"
                 "calculator's link software.",
                 kProgram};
    Options opt;

    std::string mode = "monochrome", resample = "box";
    app.add_option("-m,--mode", mode, "monochrome (blue on blank) or colour (blue, green, orange)")
        ->check(CLI::IsMember({"monochrome", "colour", "color"}, CLI::ignore_case))
        ->capture_default_str();
    app.add_option("-o,--output", opt.output, "program file (one IMAGE only, or several into one CAT file; - for standard output)")
        ->type_name("FILE");
    app.add_option("-p,--preview", opt.preview, "preview PNG, 256 x 128 (one IMAGE only)")
        ->type_name("FILE.png");
    app.add_option("--resample", resample, "how other sizes become 127 x 63: box (area average) or nearest")
        ->check(CLI::IsMember({"box", "nearest"}, CLI::ignore_case))
        ->capture_default_str();
    app.add_flag("--optimise,--optimize", opt.optimise,
                 "write the fewest statements (rows and columns) that draw the same screen");
    cli::addCalculatorOptions(app, opt.calculator);
    app.add_flag("-f,--force", opt.force, "replace an existing program or preview file");
    app.add_flag("-q,--quiet", opt.quiet, "print nothing but errors");
    app.set_version_flag("--version", std::string(kProgram) + " 1.0");
    app.add_option("IMAGE", opt.images, "picture files (BMP, PNG, JPEG, GIF, TIFF, WebP, PNM)")
        ->required();

    try {
        app.parse(argc, argv);
        if (!opt.preview.empty() && opt.images.size() > 1)
            throw CLI::ValidationError("--preview takes one IMAGE only");
        cli::checkCalculatorOptions(opt.calculator, opt.images.size(), !opt.output.empty());
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << kProgram << " 1.0\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << kProgram << ": " << e.what() << "\n\n" << app.help();
        return 2;
    }

    for (char& c : mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    opt.mode = mode == "monochrome" ? DisplayMode::Monochrome : DisplayMode::Colour;
    for (char& c : resample) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    opt.resample = resample == "nearest" ? cli::Resample::Nearest : cli::Resample::Box;

    tavorin::cli::initDecoder(argv[0]);
    cli::OutputPlan plan(opt.images, opt.force);
    if (opt.album()) return convertAlbum(opt, plan) ? 0 : 1;
    bool allConverted = true;
    for (const std::string& image : opt.images) allConverted = convert(image, opt, plan) && allConverted;
    return allConverted ? 0 : 1;
}
