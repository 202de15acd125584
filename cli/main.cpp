// tavorin-convert: pictures to GRAPH 65 drawing programs.
#include <CLI/CLI.hpp>

#include <sys/stat.h>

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

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool samePath(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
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

// The file to standard output for "-", else written whole beside output and
// moved over it.
std::error_code publish(const std::string& output, const std::string& bytes) {
    if (output == "-") return writeToStdout(bytes);
    PendingFile file;
    if (auto error = file.prepare(output, [&](std::ostream& out) { return static_cast<bool>(out << bytes); }))
        return error;
    return file.commit();
}

// Empty when output may be written for image, else why not.
std::string refuseOutput(const std::string& output, const std::string& image, const Options& opt) {
    if (output == "-") return {};
    if (samePath(output, image)) return "output " + output + " is the picture itself";
    if (isFolder(output)) return "output " + output + " is a folder";
    if (!opt.force && exists(output)) return "output " + output + " already exists (use --force to replace it)";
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

bool convert(const std::string& image, const Options& opt) {
    const bool toStdout = opt.output == "-";
    const std::string output =
        opt.output.empty() ? defaultOutput(image, opt.calculator.extension()) : opt.output;

    if (const std::string refusal = refuseOutput(output, image, opt); !refusal.empty()) {
        fail(image, refusal);
        return false;
    }

    const auto grid = screenOf(image, opt);
    if (!grid) return false;

    // Every file of the picture is made complete before any replaces what
    // was there, so a failure leaves all of them as they were.
    PendingFile previewFile;
    if (!opt.preview.empty()) {
        if (auto ec = cli::preparePreviewPng(previewFile, opt.preview, *grid)) {
            fail(image, "cannot write " + opt.preview + ": " + ec.message());
            return false;
        }
    }

    const cli::BuiltProgram program = cli::buildProgram(*grid, opt.calculator.settings(opt.optimise));
    if (!sizeAllowed(image, program.storedSize, false, opt)) return false;
    const std::string name = opt.calculator.name.empty() ? cli::programNameForPicture(image) : opt.calculator.name;
    const std::string bytes = cli::programFile(program, opt.calculator.format, name);
    if (const std::error_code error = publish(output, bytes)) {
        fail(image, "cannot write " + (toStdout ? std::string("to standard output") : output) + ": " +
                        error.message());
        return false;
    }

    if (!opt.preview.empty()) {
        if (auto ec = previewFile.commit()) {
            fail(image, "cannot write " + opt.preview + ": " + ec.message());
            return false;
        }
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
bool convertAlbum(const Options& opt) {
    for (const std::string& image : opt.images) {
        if (const std::string refusal = refuseOutput(opt.output, image, opt); !refusal.empty()) {
            fail(image, refusal);
            return false;
        }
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
    if (const std::error_code error = publish(opt.output, album.file())) {
        fail(target, std::string("cannot write") + (toStdout ? " to standard output" : "") + ": " + error.message());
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
    app.add_flag("-f,--force", opt.force, "replace an existing output file");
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
    if (opt.album()) return convertAlbum(opt) ? 0 : 1;
    bool allConverted = true;
    for (const std::string& image : opt.images) allConverted = convert(image, opt) && allConverted;
    return allConverted ? 0 : 1;
}
