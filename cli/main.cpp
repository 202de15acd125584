// tavorin-convert: pictures to GRAPH 65 drawing programs.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "code_file.h"
#include "decode_sandbox.h"
#include "optimise.h"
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
    unsigned jobs = 0;  // 0: one for each core
    cli::SandboxLimits limits;
    std::vector<std::string> images;
};

// A name as a message shows it: control characters escaped, so that every
// message stays one line whatever the file is called.
std::string shown(const std::string& name) {
    if (name.empty()) return "''";
    std::string s;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            s += "\\\\";
        } else if (u < 0x20 || u == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            s += c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : std::string{'\\', 'x', hex[u >> 4], hex[u & 15]};
        } else {
            s += c;
        }
    }
    return s;
}

// What one picture's conversion has to say, printed in the order of the
// command line whichever picture finishes first.
struct Report {
    bool ok = false;
    std::string text;
};

bool fail(Report& report, const std::string& file, const std::string& reason) {
    report.text += std::string(kProgram) + ": " + shown(file) + ": " + reason + '\n';
    return false;
}

std::string defaultOutput(const std::string& image) {
    const auto slash = image.find_last_of('/');
    const auto dot = image.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return image.substr(0, dot) + ".txt";
    return image + ".txt";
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

Report convert(const std::string& image, const Options& opt, cli::DecoderPool& decoders, unsigned decoder) {
    Report report;
    const bool toStdout = opt.output == "-";
    const std::string output = opt.output.empty() ? defaultOutput(image) : opt.output;

    if (!toStdout) {
        if (samePath(output, image)) {
            fail(report, image, "output " + shown(output) + " is the picture itself");
            return report;
        }
        if (isFolder(output)) {
            fail(report, image, "output " + shown(output) + " is a folder");
            return report;
        }
        if (!opt.force && exists(output)) {
            fail(report, image, "output " + shown(output) + " already exists (use --force to replace it)");
            return report;
        }
    }

    auto picture = std::make_unique<Picture>();
    const cli::LoadOutcome loaded = decoders.decode(decoder, image, opt.resample, *picture);
    if (!loaded.ok) {
        fail(report, image, cli::describe(loaded.error));
        return report;
    }
    if (!loaded.warning.empty() && !opt.quiet) fail(report, image, "warning: " + loaded.warning);

    auto samples = std::make_unique<SampleBuffer>();
    auto grid = std::make_unique<ScreenGrid>();
    samplePicture(*picture, *samples);
    classifyCells(*samples, opt.mode, *grid);

    // Every file of the picture is made complete before any replaces what
    // was there, so a failure leaves all of them as they were.
    PendingFile previewFile;
    if (!opt.preview.empty()) {
        if (auto ec = cli::preparePreviewPng(previewFile, opt.preview, *grid)) {
            fail(report, image, "cannot write " + shown(opt.preview) + ": " + ec.message());
            return report;
        }
    }

    WriteResult result;
    if (toStdout) {
        if (!writeToStdout(*grid, opt.optimise, result)) {
            fail(report, image, "cannot write to standard output: " + result.error.message());
            return report;
        }
    } else {
        PendingFile programFile;
        prepareCodeFile(programFile, output, *grid, opt.optimise ? writeOptimisedProgram : writeProgram,
                        result);
        if (!result.error) result.error = programFile.commit();
        if (result.error) {
            fail(report, image, "cannot write " + shown(output) + ": " + result.error.message());
            return report;
        }
    }

    if (!opt.preview.empty()) {
        if (auto ec = previewFile.commit()) {
            fail(report, image, "cannot write " + shown(opt.preview) + ": " + ec.message());
            return report;
        }
    }

    if (!opt.quiet) {
        std::ostringstream line;
        line << shown(image) << " -> " << (toStdout ? "(standard output)" : shown(output)) << ": "
             << (opt.mode == DisplayMode::Colour ? "colour" : "monochrome") << ", " << result.statements
             << (result.statements == 1 ? " statement, " : " statements, ") << result.bytes << " bytes";
        if (!opt.preview.empty()) line << ", preview " << shown(opt.preview);
        report.text += line.str() + '\n';
    }
    report.ok = true;
    return report;
}

// Converts the pictures `jobs` at a time, each thread with its own sandboxed
// decoding child; reports come out in the order of the command line.
bool convertAll(const Options& opt) {
    const std::size_t count = opt.images.size();
    unsigned jobs = opt.jobs;
    if (jobs == 0) {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        jobs = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? static_cast<unsigned>(CPU_COUNT(&cpus)) : 1;
    }
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, count));
    cli::DecoderPool decoders(jobs, opt.limits);
    bool allConverted = true;
    auto print = [&](const Report& report) {
        std::cerr << report.text << std::flush;
        allConverted = report.ok && allConverted;
    };
    if (jobs <= 1) {
        for (const std::string& image : opt.images) print(convert(image, opt, decoders, 0));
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
                Report report = convert(opt.images[i], opt, decoders, w);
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
    app.add_flag("-f,--force", opt.force, "replace an existing output file");
    app.add_flag("-q,--quiet", opt.quiet, "print nothing but errors");
    app.add_option("-j,--jobs", opt.jobs, "pictures converted at a time (default: one for each core)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    app.add_option("--decode-limit", opt.limits.seconds,
                   "seconds one picture may take to decode (default: 2 and 0.05 a megapixel)")
        ->type_name("SECONDS")
        ->check(CLI::PositiveNumber);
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
    return convertAll(opt) ? 0 : 1;
}
