// Many pictures in one run of tavorin-convert, and a progressive JPEG:
//  - 1,000 small BMPs at the default and at -j 1 against the same work done
//    in this process without the decoding sandbox (target: the default
//    within 1.1x of it);
//  - 1,000 mixed pictures (half 127 x 63 BMPs, half 1-2 MP JPEGs) at the
//    default against -j 1 (target: at least 0.6 x the processors, to 16);
//  - a 24 MP progressive JPEG against `gm convert -size 508x252 IN -filter
//    Box -resize '127x63!' OUT.bmp` (target: within 1.1x of its time).
//   bench_batch TAVORIN_CONVERT WORKDIR [RUNS]
#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/load_picture.h"
#include "machine.h"
#include "replace_file.h"
#include "run_process.h"
#include "synthetic_photo.h"
#include "tavorin/tavorin.h"

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

void writePicture(const fs::path& path, int width, int height, std::uint32_t seed, bool progressive = false) {
    const synthetic::RgbImage rgb = synthetic::photo(width, height, seed);
    Magick::Image image(width, height, "RGB", Magick::CharPixel, rgb.rgb.data());
    image.quality(90);
    if (progressive) image.interlaceType(Magick::PlaneInterlace);
    const fs::path partial = path.string() + ".part";
    image.magick(path.extension() == ".bmp" ? "BMP3" : "JPEG");
    image.write(partial.string());
    fs::rename(partial, path);
}

// `count` pictures in `dir`, copies of a few drawn ones; every second one a
// JPEG of 1-2 megapixels when `mixed`. Kept between runs.
std::vector<std::string> batch(const fs::path& dir, int count, bool mixed) {
    fs::create_directories(dir);
    const fs::path bmp = dir / "drawn.bmp.src", jpeg[2] = {dir / "drawn-1.jpg.src", dir / "drawn-2.jpg.src"};
    if (!fs::exists(bmp)) writePicture(fs::path(bmp).replace_extension(".bmp"), kPictureWidth, kPictureHeight, 7);
    if (!fs::exists(bmp)) fs::rename(fs::path(bmp).replace_extension(".bmp"), bmp);
    if (mixed && !fs::exists(jpeg[1])) {
        writePicture(dir / "a.jpg", 1200, 900, 8);
        writePicture(dir / "b.jpg", 1600, 1200, 9);
        fs::rename(dir / "a.jpg", jpeg[0]);
        fs::rename(dir / "b.jpg", jpeg[1]);
    }
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const bool isJpeg = mixed && i % 2;
        const fs::path file = dir / ("p" + std::to_string(i) + (isJpeg ? ".jpg" : ".bmp"));
        if (!fs::exists(file)) fs::copy_file(isJpeg ? jpeg[i / 2 % 2] : bmp, file);
        files.push_back(file.string());
    }
    return files;
}

void removeOutputs(const std::vector<std::string>& files) {
    for (const std::string& f : files) fs::remove(fs::path(f).replace_extension(".txt"));
}

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the converter does for each picture, here in one process with no
// sandbox: the cost the sandbox adds is measured against it.
double inProcess(const std::vector<std::string>& files) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& f : files) {
        auto picture = std::make_unique<Picture>();
        const auto loaded = cli::loadPicture(f, {cli::Resample::Box}, *picture);
        if (!loaded) return -1;
        auto screen = std::make_unique<Screen>();
        renderScreen(*picture, loaded->content, {}, *screen);
        if (replaceFile(fs::path(f).replace_extension(".txt").string(), makeProgramFile(*screen, {}).bytes)) return -1;
    }
    return seconds(start);
}

std::vector<std::string> command(const std::string& tool, const std::vector<std::string>& options,
                                 const std::vector<std::string>& files) {
    std::vector<std::string> c{tool, "-q", "-f"};
    c.insert(c.end(), options.begin(), options.end());
    c.insert(c.end(), files.begin(), files.end());
    return c;
}

// Median seconds of each way, runs alternating; a way returns < 0 on failure.
template <class... Way>
std::vector<double> medians(int runs, const std::vector<std::string>& files, bool& ok, Way... ways) {
    std::vector<std::vector<double>> times(sizeof...(ways));
    for (int r = 0; r < runs; ++r) {
        std::size_t i = 0;
        for (const auto& way : {std::function<double()>(ways)...}) {
            removeOutputs(files);
            const double s = way();
            ok = ok && s >= 0;
            times[i++].push_back(s);
        }
    }
    removeOutputs(files);
    std::vector<double> m;
    for (auto& t : times) m.push_back(bench::median(t));
    return m;
}

double timed(const std::vector<std::string>& argv) {
    const bench::ProcessRun run = bench::runProcess(argv);
    return run.ok ? run.seconds : -1;
}

const char* verdict(bool met) { return met ? "" : "  TARGET MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TAVORIN_CONVERT WORKDIR [RUNS]\n", argv[0]);
        return 2;
    }
    cli::initDecoder(argv[0]);
    const std::string tool = argv[1];
    const fs::path work = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const int processors = bench::processorsToRunOn();
    std::printf("%s; medians of %d runs\n", bench::machineLine().c_str(), runs);
    bool ok = true, met = true;

    const std::vector<std::string> small = batch(work / "batch-small", 1000, false);
    const auto s = medians(
        runs, small, ok, [&] { return inProcess(small); }, [&] { return timed(command(tool, {"-j", "1"}, small)); },
        [&] { return timed(command(tool, {}, small)); });
    // The target is the converter as it is run, by default; -j 1 shows what
    // the sandbox costs a picture on its own.
    const bool smallMet = s[2] <= 1.10 * s[0];
    met = met && smallMet;
    std::printf("1,000 BMPs of 127 x 63:\n  %-44s %7.3f s\n  %-44s %7.3f s\n  %-44s %7.3f s\n", "in one process, no sandbox",
                s[0], "tavorin-convert -j 1", s[1], "tavorin-convert (default -j)", s[2]);
    std::printf("  ratio: the default takes %.2fx the time without the sandbox (target at most 1.10x), -j 1 %.2fx%s\n",
                s[2] / s[0], s[1] / s[0], verdict(smallMet));

    const std::vector<std::string> mixed = batch(work / "batch-mixed", 1000, true);
    const auto m = medians(
        runs, mixed, ok, [&] { return timed(command(tool, {"-j", "1"}, mixed)); },
        [&] { return timed(command(tool, {}, mixed)); });
    const double target = 0.6 * std::min(processors, 16);
    const bool mixedMet = m[0] / m[1] >= target;
    met = met && mixedMet;
    std::printf("1,000 mixed pictures (half 127 x 63 BMPs, half 1-2 MP JPEGs):\n  %-44s %7.3f s\n  %-44s %7.3f s\n",
                "tavorin-convert -j 1", m[0], "tavorin-convert (default -j)", m[1]);
    std::printf("  ratio: the default %.2fx as fast as -j 1 (target at least %.2fx)%s\n", m[0] / m[1], target,
                verdict(mixedMet));

    const fs::path progressive = work / "photo-24mp-progressive.jpg";
    if (!fs::exists(progressive)) writePicture(progressive, 6000, 4000, 24, true);
    const std::vector<std::string> none;
    const auto p = medians(
        runs * 2 + 1, none, ok,
        [&] {
            return timed({"gm", "convert", "-size", "508x252", progressive.string(), "-filter", "Box", "-resize",
                          "127x63!", (work / "anchor.bmp").string()});
        },
        [&] { return timed({tool, "-q", "-f", "-o", (work / "program.txt").string(), progressive.string()}); });
    const bool progressiveMet = p[1] <= 1.1 * p[0];
    met = met && progressiveMet;
    std::printf("24 MP progressive JPEG:\n  %-44s %7.3f s\n  %-44s %7.3f s\n",
                "gm convert -size 508x252 -filter Box -resize", p[0], "tavorin-convert", p[1]);
    std::printf("  ratio: %.2fx the time of gm convert (target at most 1.10x)%s\n", p[1] / p[0],
                verdict(progressiveMet));
    if (!ok) std::printf("A RUN FAILED\n");
    return ok && met ? 0 : 1;
}
