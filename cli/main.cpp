// tavorin-convert: pictures to GRAPH 65 drawing programs.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "calculator_options.h"
#include "calculator_output.h"
#include "decode_sandbox.h"
#include "message_text.h"
#include "output_plan.h"
#include "picture_options.h"
#include "preview_png.h"
#include "replace_file.h"
#include "tavorin/tavorin.h"

namespace {

using namespace tavorin;

constexpr const char* kProgram = "tavorin-convert";

struct Options {
    DisplayMode mode = DisplayMode::Monochrome;
    cli::Resample resample = cli::Resample::Box;
    cli::PictureOptions picture;
    std::string output;
    std::string preview;
    bool optimise = false;
    bool force = false;
    bool quiet = false;
    unsigned jobs = 0;  // 0: one for each processor
    cli::SandboxLimits limits;
    cli::CalculatorOptions calculator;
    std::vector<std::string> images;

    bool album() const {
        return calculator.format == ProgramFormat::Cat && !output.empty() && images.size() > 1;
    }
};

// What one picture's conversion has to say, printed in the order of the
// command line whichever picture finishes first.
struct Report {
    bool ok = false;
    std::string text;

    void line(const std::string& text_) { text += cli::oneLine(text_); }
};

void fail(Report& report, const std::string& file, const std::string& reason) {
    report.line(std::string(kProgram) + ": " + (file.empty() ? "''" : file) + ": " + reason);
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
    if (const std::error_code error = file.prepare(output, bytes, existing))
        return cli::writeFailure("output", output, error);
    return {};
}

// The picture's calculator screen, or null once the failure is reported.
std::unique_ptr<ScreenGrid> screenOf(const std::string& image, const Options& opt, cli::DecoderPool& decoders,
                                     unsigned decoder, Report& report) {
    auto picture = std::make_unique<Picture>();
    const cli::LoadOutcome loaded = decoders.decode(decoder, image, opt.resample, *picture, opt.picture.fit);
    if (!loaded.ok) {
        fail(report, image, cli::describe(loaded.error));
        return nullptr;
    }
    if (!loaded.warning.empty() && !opt.quiet) fail(report, image, "warning: " + loaded.warning);

    auto grid = std::make_unique<ScreenGrid>();
    renderScreen(*picture, loaded.content, opt.picture.screen, *grid);
    return grid;
}

const char* modeName(DisplayMode mode) { return mode == DisplayMode::Colour ? "colour" : "monochrome"; }

// Says what the size calls for; false when it is a failure.
bool sizeAllowed(Report& report, const std::string& file, std::uint64_t storedSize, bool several,
                 const Options& opt) {
    const cli::SizeVerdict verdict = cli::judgeSize(storedSize, opt.calculator.maxSize, opt.optimise, several);
    // A warning is not an error: -q silences it, as it does the decoder's.
    if (!verdict.message.empty() && (verdict.fails || !opt.quiet)) fail(report, file, verdict.message);
    return !verdict.fails;
}

std::string outputOf(const std::string& image, const Options& opt) {
    return opt.output.empty() ? defaultOutput(image, opt.calculator.extension()) : opt.output;
}

// Converts one picture whose outputs were claimed (`refusal` empty) or refused.
Report convert(const std::string& image, const std::string& refusal, const Options& opt,
               const cli::OutputPlan& plan, cli::DecoderPool& decoders, unsigned decoder) {
    Report report;
    const bool toStdout = opt.output == "-";
    const std::string output = outputOf(image, opt);
    if (!refusal.empty()) {
        fail(report, image, refusal);
        return report;
    }

    const auto grid = screenOf(image, opt, decoders, decoder, report);
    if (!grid) return report;

    // Every file of the picture is made complete before any is published,
    // so a failure leaves all of them as they were.
    PendingFile previewFile, programFile;
    if (!opt.preview.empty()) {
        if (auto ec = cli::preparePreviewPng(previewFile, opt.preview, *grid, plan.existing())) {
            fail(report, image, cli::writeFailure("preview", opt.preview, ec));
            return report;
        }
    }

    const std::string name = opt.calculator.name.empty() ? cli::programNameForPicture(image) : opt.calculator.name;
    const ProgramFile program = makeProgramFile(*grid, opt.calculator.settings(opt.optimise), name);
    if (!sizeAllowed(report, image, program.storedSize, false, opt)) return report;
    if (const std::string why = prepareOutput(output, program.bytes, plan.existing(), programFile); !why.empty()) {
        fail(report, image, why);
        return report;
    }

    const std::string published = cli::publishTogether(toStdout ? nullptr : &programFile, output,
                                                     opt.preview.empty() ? nullptr : &previewFile, opt.preview);
    if (!published.empty()) {
        fail(report, image, published);
        return report;
    }

    if (!opt.quiet) {
        std::string summary = image + " -> " + (toStdout ? "(standard output)" : output) + ": " +
                              cli::programSummary(modeName(opt.mode), program);
        if (!opt.preview.empty()) summary += ", preview " + opt.preview;
        report.line(summary);
    }
    report.ok = true;
    return report;
}

// Several pictures in one CAT file: written whole, or not at all when any
// picture fails. Its pictures are decoded one after another.
Report convertAlbum(const Options& opt, cli::OutputPlan& plan) {
    Report report;
    if (const std::string refusal = plan.claim(opt.images.front(), {opt.output, {}}); !refusal.empty()) {
        fail(report, opt.images.front(), refusal);
        return report;
    }
    cli::DecoderPool decoders(1, opt.limits);
    const std::vector<std::string> names = cli::albumNames(opt.images, opt.calculator.name);
    cli::Album album(opt.calculator.settings(opt.optimise));
    std::size_t failed = 0;
    for (std::size_t i = 0; i < opt.images.size(); ++i) {
        const auto grid = screenOf(opt.images[i], opt, decoders, 0, report);
        if (grid)
            album.add(opt.images[i], names[i], *grid);
        else
            ++failed;
    }
    const bool toStdout = opt.output == "-";
    const std::string target = toStdout ? "(standard output)" : opt.output;
    if (failed > 0) {
        fail(report, target,
             "not written: " + std::to_string(failed) + " of " + std::to_string(opt.images.size()) +
                 " pictures failed");
        return report;
    }
    if (!sizeAllowed(report, target, album.storedSize(), true, opt)) return report;
    PendingFile file;
    std::string why = prepareOutput(opt.output, album.file(), plan.existing(), file);
    if (why.empty()) why = cli::publishTogether(toStdout ? nullptr : &file, opt.output, nullptr, {});
    if (!why.empty()) {
        fail(report, target, why);
        return report;
    }
    if (!opt.quiet)
        for (const cli::Album::Record& r : album.records())
            report.line(r.picture + " -> " + target + " (" + r.name +
                        "): " + cli::programSummary(modeName(opt.mode), r.program));
    report.ok = true;
    return report;
}

unsigned processors() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? static_cast<unsigned>(CPU_COUNT(&cpus)) : 1;
}

// Converts the pictures `jobs` at a time, each thread with its own sandboxed
// decoding child; reports come out in the order of the command line. The
// outputs are claimed first, in that order, so that which of two pictures
// with one output is refused does not depend on which finishes first.
bool convertAll(const Options& opt, cli::OutputPlan& plan) {
    const std::size_t count = opt.images.size();
    std::vector<std::string> refusals;
    for (const std::string& image : opt.images)
        refusals.push_back(plan.claim(image, {outputOf(image, opt), opt.preview, !opt.output.empty()}));

    const auto jobs = static_cast<unsigned>(std::min<std::size_t>(opt.jobs ? opt.jobs : processors(), count));
    cli::DecoderPool decoders(jobs, opt.limits);
    bool allConverted = true;
    auto print = [&](const Report& report) {
        std::cerr << report.text << std::flush;
        allConverted = report.ok && allConverted;
    };
    if (jobs <= 1) {
        for (std::size_t i = 0; i < count; ++i) print(convert(opt.images[i], refusals[i], opt, plan, decoders, 0));
        return allConverted;
    }

    std::vector<Report> reports(count);
    std::vector<bool> done(count, false);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < jobs; ++w)
        workers.emplace_back([&, w] {
            for (std::size_t i; (i = next++) < count;) {
                Report report = convert(opt.images[i], refusals[i], opt, plan, decoders, w);
                std::lock_guard lock(mutex);
                reports[i] = std::move(report);
                done[i] = true;
                finished.notify_one();
            }
        });
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done[i]; });
        const Report report = std::move(reports[i]);
        lock.unlock();
        print(report);
    }
    for (std::thread& worker : workers) worker.join();
    return allConverted;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard stream is held by /dev/null opened the other way, so
    // that no file or pipe the converter opens takes its place (and the
    // program's text with it) while writing to it still fails.
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY) != fd)
            return 2;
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
    cli::PictureOptionParser pictureOptions;
    pictureOptions.addTo(app);
    app.add_flag("--optimise,--optimize", opt.optimise,
                 "write the fewest statements (rows and columns) that draw the same screen");
    cli::addCalculatorOptions(app, opt.calculator);
    app.add_flag("-f,--force", opt.force, "replace an existing program or preview file");
    app.add_flag("-q,--quiet", opt.quiet, "print nothing but errors");
    app.add_option("-j,--jobs", opt.jobs, "pictures converted at a time (default: one for each processor)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    app.add_option("--decode-limit", opt.limits.seconds,
                   "seconds one picture may take to decode (default: 2 and 0.05 a megapixel)")
        ->type_name("SECONDS")
        ->check(CLI::PositiveNumber);
    app.set_version_flag("--version", std::string(kProgram) + " " TAVORIN_VERSION);
    app.add_option("IMAGE", opt.images, "picture files (BMP, PNG, JPEG, GIF, TIFF, WebP, PNM)")
        ->required();

    try {
        app.parse(argc, argv);
        if (!opt.preview.empty() && opt.images.size() > 1)
            throw CLI::ValidationError("--preview takes one IMAGE only");
        cli::checkCalculatorOptions(opt.calculator, opt.images.size(), !opt.output.empty());
        opt.mode = CLI::detail::to_lower(mode) == "monochrome" ? DisplayMode::Monochrome : DisplayMode::Colour;
        opt.picture = pictureOptions.resolve(opt.mode);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << kProgram << " " TAVORIN_VERSION "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << kProgram << ": " << e.what() << "\n\n" << app.help();
        return 2;
    }

    opt.resample = CLI::detail::to_lower(resample) == "nearest" ? cli::Resample::Nearest : cli::Resample::Box;

    tavorin::cli::initDecoder(argv[0]);
    cli::OutputPlan plan(opt.images, opt.force);
    if (opt.album()) {
        const Report report = convertAlbum(opt, plan);
        std::cerr << report.text;
        return report.ok ? 0 : 1;
    }
    return convertAll(opt, plan) ? 0 : 1;
}
