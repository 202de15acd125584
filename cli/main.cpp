// tavorin-convert: pictures to GRAPH 65 drawing programs.
#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "code_file.h"
#include "load_picture.h"
#include "optimise.h"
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
    std::vector<std::string> images;
};

void fail(const std::string& file, const std::string& reason) {
    std::cerr << kProgram << ": " << file << ": " << reason << '\n';
}

std::string defaultOutput(const std::string& image) {
    const auto slash = image.find_last_of('/');
    const auto dot = image.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return image.substr(0, dot) + ".txt";
    return image + ".txt";
}

// Writes the program to standard output; a closed or full output is a failure.
bool writeToStdout(const ScreenGrid& grid, bool optimise, WriteResult& result) {
    std::ostringstream text;
    result.statements = optimise ? writeOptimisedProgram(text, grid) : writeProgram(text, grid);
    const std::string bytes = text.str();
    result.bytes = bytes.size();
    std::cout.flush();
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        result.error = {errno ? errno : EIO, std::generic_category()};
        std::clearerr(stdout);
        return false;
    }
    return true;
}

bool convert(const std::string& image, const Options& opt, cli::OutputPlan& plan) {
    const bool toStdout = opt.output == "-";
    const std::string output = opt.output.empty() ? defaultOutput(image) : opt.output;

    if (const std::string refusal = plan.claim(image, {output, opt.preview}); !refusal.empty()) {
        fail(image, refusal);
        return false;
    }

    auto picture = std::make_unique<Picture>();
    const cli::LoadOutcome loaded = cli::loadPicture(image, opt.resample, *picture);
    if (!loaded.ok) {
        fail(image, loaded.error);
        return false;
    }
    if (!loaded.warning.empty()) std::cerr << kProgram << ": " << image << ": warning: " << loaded.warning << '\n';

    auto samples = std::make_unique<SampleBuffer>();
    auto grid = std::make_unique<ScreenGrid>();
    samplePicture(*picture, *samples);
    classifyCells(*samples, opt.mode, *grid);

    // Every file of the picture is made complete before any is published,
    // so a failure leaves all of them as they were.
    PendingFile previewFile, programFile;
    if (!opt.preview.empty()) {
        if (auto ec = cli::preparePreviewPng(previewFile, opt.preview, *grid, plan.existing())) {
            fail(image, cli::writeFailure("preview", opt.preview, ec));
            return false;
        }
    }

    WriteResult result;
    if (toStdout) {
        if (!writeToStdout(*grid, opt.optimise, result)) {
            fail(image, "cannot write to standard output: " + result.error.message());
            return false;
        }
    } else {
        prepareCodeFile(programFile, output, *grid, opt.optimise ? writeOptimisedProgram : writeProgram,
                        result, plan.existing());
        if (result.error) {
            fail(image, cli::writeFailure("output", output, result.error));
            return false;
        }
    }

    const std::string refusal = cli::publishTogether(toStdout ? nullptr : &programFile, output,
                                                     opt.preview.empty() ? nullptr : &previewFile, opt.preview);
    if (!refusal.empty()) {
        fail(image, refusal);
        return false;
    }

    if (!opt.quiet) {
        std::cerr << image << " -> " << (toStdout ? "(standard output)" : output) << ": "
                  << (opt.mode == DisplayMode::Colour ? "colour" : "monochrome") << ", "
                  << result.statements << (result.statements == 1 ? " statement, " : " statements, ")
                  << result.bytes << " bytes";
        if (!opt.preview.empty()) std::cerr << ", preview " << opt.preview;
        std::cerr << '\n';
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Turns pictures into drawing programs for the Casio GRAPH 65 calculator.\n"
                 "Each picture is shown at 127 x 63, classified into the calculator's colours\n"
                 "and written as one statement a line (CR LF).",
                 kProgram};
    Options opt;

    std::string mode = "monochrome", resample = "box";
    app.add_option("-m,--mode", mode, "monochrome (blue on blank) or colour (blue, green, orange)")
        ->check(CLI::IsMember({"monochrome", "colour", "color"}, CLI::ignore_case))
        ->capture_default_str();
    app.add_option("-o,--output", opt.output, "program file (one IMAGE only; - for standard output)")
        ->type_name("FILE");
    app.add_option("-p,--preview", opt.preview, "preview PNG, 256 x 128 (one IMAGE only)")
        ->type_name("FILE.png");
    app.add_option("--resample", resample, "how other sizes become 127 x 63: box (area average) or nearest")
        ->check(CLI::IsMember({"box", "nearest"}, CLI::ignore_case))
        ->capture_default_str();
    app.add_flag("--optimise,--optimize", opt.optimise,
                 "write the fewest statements (rows and columns) that draw the same screen");
    app.add_flag("-f,--force", opt.force, "replace an existing program or preview file");
    app.add_flag("-q,--quiet", opt.quiet, "print nothing but errors");
    app.set_version_flag("--version", std::string(kProgram) + " 1.0");
    app.add_option("IMAGE", opt.images, "picture files (BMP, PNG, JPEG, GIF, TIFF, WebP, PNM)")
        ->required();

    try {
        app.parse(argc, argv);
        if ((!opt.output.empty() || !opt.preview.empty()) && opt.images.size() > 1)
            throw CLI::ValidationError("--output and --preview take one IMAGE only");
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
    bool allConverted = true;
    for (const std::string& image : opt.images) allConverted = convert(image, opt, plan) && allConverted;
    return allConverted ? 0 : 1;
}
