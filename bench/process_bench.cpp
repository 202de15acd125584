// Whole-process time and peak memory of tavorin-convert on a 24-megapixel
// JPEG and PNG, against the anchor `gm convert IN -filter Box -resize
// '127x63!' OUT.bmp` (the same library's plain decode and resize with the
// same filter) on the same file, measured in the same run, runs alternating.
//   bench_process TAVORIN_CONVERT WORKDIR [RUNS]
#include <Magick++.h>


#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "machine.h"
#include "run_process.h"
#include "synthetic_photo.h"

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// The pictures are kept between runs: making the PNG takes a while.
fs::path ensurePicture(const fs::path& work, const char* format, int quality) {
    const fs::path path = work / (std::string("photo-24mp.") + format);
    if (fs::exists(path)) return path;
    std::printf("making %s ...\n", path.c_str());
    std::fflush(stdout);
    const synthetic::RgbImage rgb = synthetic::photo(kWidth, kHeight, 24);
    Magick::Image image(kWidth, kHeight, "RGB", Magick::CharPixel, rgb.rgb.data());
    image.quality(quality);
    const fs::path partial = path.string() + ".part";
    image.write(std::string(format) + ":" + partial.string());
    fs::rename(partial, path);
    return path;
}

struct Figures {
    double seconds, megabytes;
    bool ok;
};

Figures measure(const std::vector<std::vector<double>>& seconds, const std::vector<std::vector<double>>& mb,
                int which, bool ok) {
    return {bench::median(seconds[which]), bench::median(mb[which]), ok};
}

// Returns whether the targets were met; a memory target of 0 is none.
bool compare(const std::string& title, const fs::path& picture, const std::string& tool, const fs::path& work,
             int runs, double speedTarget, double memoryTarget) {
    const std::vector<std::vector<std::string>> commands{
        {"gm", "convert", picture.string(), "-filter", "Box", "-resize", "127x63!", (work / "anchor.bmp").string()},
        {tool, "-q", "-f", "-o", (work / "program.txt").string(), picture.string()},
    };
    std::vector<std::vector<double>> seconds(2), mb(2);
    bool ok = true;
    for (const auto& command : commands) ok = bench::runProcess(command).ok && ok;  // warm the file cache
    for (int r = 0; r < runs; ++r)
        for (std::size_t c = 0; c < commands.size(); ++c) {
            const bench::ProcessRun run = bench::runProcess(commands[c]);
            ok = ok && run.ok;
            seconds[c].push_back(run.seconds);
            mb[c].push_back(run.peakMegabytes);
        }
    const Figures anchor = measure(seconds, mb, 0, ok), ours = measure(seconds, mb, 1, ok);
    const double faster = anchor.seconds / ours.seconds, memory = ours.megabytes / anchor.megabytes;

    std::printf("%s: %s, %.1f MB, median of %d runs\n", title.c_str(), picture.filename().c_str(),
                fs::file_size(picture) / 1e6, runs);
    std::printf("  %-40s %8.3f s %9.1f MB\n", "gm convert -filter Box -resize 127x63!", anchor.seconds,
                anchor.megabytes);
    std::printf("  %-40s %8.3f s %9.1f MB\n", "tavorin-convert", ours.seconds, ours.megabytes);
    const bool met = ok && faster >= speedTarget && (memoryTarget <= 0 || memory <= memoryTarget);
    std::printf("  ratio: %.2fx as fast as gm convert (target %.2fx), %.3f of its peak memory", faster, speedTarget,
                memory);
    if (memoryTarget > 0) std::printf(" (target at most %.3f)", memoryTarget);
    std::printf("%s%s\n", met ? "" : "  TARGET MISSED", ok ? "" : "  (A RUN FAILED)");
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TAVORIN_CONVERT WORKDIR [RUNS]\n", argv[0]);
        return 2;
    }
    Magick::InitializeMagick(argv[0]);
    const std::string tool = argv[1];
    const fs::path work = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    fs::create_directories(work);
    std::printf("%s\n", bench::machineLine().c_str());

    const fs::path jpeg = ensurePicture(work, "JPEG", 90);
    const fs::path png = ensurePicture(work, "PNG", 75);
    bool met = compare("24-megapixel JPEG", jpeg, tool, work, runs, 4.0, 0.25);
    met = compare("24-megapixel PNG", png, tool, work, runs, 1.0, 0) && met;
    return met ? 0 : 1;
}
