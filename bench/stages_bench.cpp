// Where the native converter's time goes on one large JPEG, stage by stage,
// and the core's conversion of the very pixels the page decoded (a raw RGBA
// dump of the browser's decode), so that the page's WebAssembly can be held
// against native code on the same work. Prints one line a figure, "name
// milliseconds", medians of the runs; writes the CAT file made from the
// dump, which the page's own must equal byte for byte.
//   bench_stages JPEG RGBA WIDTH HEIGHT OUT.cat [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "image/load_picture.h"
#include "machine.h"
#include "run_process.h"
#include "tavorin/tavorin.h"

using namespace tavorin;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::uint8_t> readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The page's defaults: a CAT file with its set-up, the program named PHOTO.
ProgramSettings catSettings() {
    ProgramSettings program;
    program.format = ProgramFormat::Cat;
    program.setup = true;
    return program;
}

struct Converted {
    std::string bytes;
};

// Classification, the program and the preview, as the page's convert does.
Converted convertFrame(const Picture& picture, const PixelArea& content) {
    auto screen = std::make_unique<Screen>();
    const ProgramSettings program = catSettings();
    renderScreen(picture, content, ScreenOptions{}, program, std::nullopt, *screen);
    ProgramFile file = makeProgramFile(*screen, program, "PHOTO");
    auto preview = std::make_unique<PreviewImage>();
    renderPreview(*screen, *preview);
    return {std::move(file.bytes)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: bench_stages JPEG RGBA WIDTH HEIGHT OUT.cat [RUNS]\n");
        return 2;
    }
    const unsigned long width = std::strtoul(argv[3], nullptr, 10), height = std::strtoul(argv[4], nullptr, 10);
    const int runs = argc > 6 ? std::atoi(argv[6]) : 7;
    const std::vector<std::uint8_t> jpeg = readAll(argv[1]);
    const std::vector<std::uint8_t> rgba = readAll(argv[2]);
    if (rgba.size() != 4ull * width * height) {
        std::fprintf(stderr, "%s holds %zu bytes, not %lu x %lu RGBA\n", argv[2], rgba.size(), width, height);
        return 1;
    }
    std::printf("# %s\n", bench::machineLine().c_str());
    cli::initDecoder(argv[0]);

    std::vector<double> hinted, whole, frame, convert;
    std::string bytes;
    for (int run = 0; run < runs; ++run) {
        auto picture = std::make_unique<Picture>();
        // The command line's own load: decoded shrunk (the size hint),
        // then resampled into the frame.
        auto start = Clock::now();
        if (!cli::loadPicture(jpeg.data(), jpeg.size(), {}, *picture)) return 1;
        hinted.push_back(since(start));
        // The same decoder asked for every pixel (nearest sampling takes
        // no hint, and its resampling costs next to nothing).
        start = Clock::now();
        if (!cli::loadPicture(jpeg.data(), jpeg.size(), {Resample::Nearest}, *picture)) return 1;
        whole.push_back(since(start));

        // The core on the browser's pixels: the frame, then the rest.
        start = Clock::now();
        FrameBuilder builder(width, height, Fit::Stretch, Resample::Box);
        builder.addRows(rgba.data(), height);
        const PixelArea content = builder.finish(*picture);
        frame.push_back(since(start));
        start = Clock::now();
        bytes = convertFrame(*picture, content).bytes;
        convert.push_back(since(start));
    }
    std::ofstream(argv[5], std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::printf("decode-hinted+frame %.2f\n", bench::median(hinted));
    std::printf("decode-whole+frame %.2f\n", bench::median(whole));
    std::printf("frame %.2f\n", bench::median(frame));
    std::printf("convert %.2f\n", bench::median(convert));
    return 0;
}
