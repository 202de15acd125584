// Seeds for fuzz_program from pictures: each picture is loaded and sampled
// as tavorin-convert does, and written as the target's input (a settings
// byte, then the red, green, blue bytes of cells x 1..128, y 1..64), once
// for each mode.
//   make_sample_seeds OUTDIR PICTURE...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "image/load_picture.h"
#include "picture.h"
#include "tavorin/tavorin.h"

int main(int argc, char** argv) {
    using namespace tavorin;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR PICTURE...\n", argv[0]);
        return 2;
    }
    cli::initDecoder(argv[0]);
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    auto picture = std::make_unique<Picture>();
    auto samples = std::make_unique<SampleBuffer>();
    int written = 0;
    for (int i = 2; i < argc; ++i) {
        if (!cli::loadPicture(argv[i], {cli::Resample::Box}, *picture)) continue;
        samplePicture(*picture, *samples);
        for (const unsigned char settings : {0, 1}) {
            std::string bytes(1, static_cast<char>(settings + 2 * (i % 64)));
            for (int y = 1; y <= kSampledRows; ++y)
                for (int x = 1; x <= kSampledColumns; ++x)
                    for (int c = 0; c < 3; ++c) bytes += static_cast<char>((*samples)[x][y][c]);
            const std::string name = std::filesystem::path(argv[i]).stem().string() +
                                     (settings ? "-colour" : "-monochrome");
            std::ofstream(out / name, std::ios::binary) << bytes;
            ++written;
        }
    }
    std::printf("%d seeds in %s\n", written, out.c_str());
    return 0;
}
