// How near the screen comes to a photo: for each photo and each way of
// choosing colours, the statements, file bytes and bytes on the calculator
// of the program (plain and --optimise) and the blurred error, the RMS difference between the screen
// and the picture after a Gaussian blur of one cell, in linear luminance
// (Monochrome: blank is white, ink black) or linear RGB (Colour: blank is
// white, the others the preview's colours). Each photo is fitted by cover
// and placed on the whole screen. The anchors are the rules of today:
// threshold 135 in Monochrome, the hue rules in Colour.
// Targets: Atkinson at most half the threshold's error on every photo; the
// nearest colours with dithering at most half the rules' error; dithering
// adds at most 5 ms to converting a 127 x 63 picture.
//   bench_quality [--pictures DIR] PHOTO...
#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "colour_space.h"
#include "image/load_picture.h"
#include "optimise.h"
#include "program.h"
#include "tavorin/tavorin.h"
#include "text_writer.h"

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

struct Way {
    const char* name;
    DisplayMode mode;
    ColourMatch colours;
    Dither dither;
};

constexpr Way kWays[] = {
    {"threshold", DisplayMode::Monochrome, ColourMatch::Rules, Dither::None},
    {"atkinson", DisplayMode::Monochrome, ColourMatch::Rules, Dither::Atkinson},
    {"floyd-steinberg", DisplayMode::Monochrome, ColourMatch::Rules, Dither::FloydSteinberg},
    {"rules", DisplayMode::Colour, ColourMatch::Rules, Dither::None},
    {"nearest", DisplayMode::Colour, ColourMatch::Nearest, Dither::None},
    {"nearest+atkinson", DisplayMode::Colour, ColourMatch::Nearest, Dither::Atkinson},
    {"nearest+floyd-st.", DisplayMode::Colour, ColourMatch::Nearest, Dither::FloydSteinberg},
};

ScreenOptions optionsFor(const Way& way) {
    ScreenOptions o;
    o.mode = way.mode;
    o.placement = Placement::Screen;
    o.colours = way.colours;
    o.dither = way.dither;
    return o;
}

// A 127 x 63 image of linear colours, row-major.
using Linear = std::vector<LinearRgb>;
constexpr int kW = kScreenColumns, kH = kScreenRows;

Linear pictureLight(const Picture& picture, bool colour) {
    Linear out(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
        const LinearRgb c = linearRgb(picture[i]);
        const float l = luminance(c);
        out[i] = colour ? c : LinearRgb{l, l, l};
    }
    return out;
}

// The screen placement: cell (x, y) shows pixel (x - 1, y - 1).
Linear screenLight(const ScreenGrid& grid, bool colour) {
    Linear out(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const ColourCode code = grid[x + 1][y + 1];
            LinearRgb c{1, 1, 1};
            if (code != kBlank) c = colour ? linearRgb(kCellColours[code]) : LinearRgb{0, 0, 0};
            out[y * kW + x] = c;
        }
    return out;
}

// Separable Gaussian of sigma one cell, cut at three; the weights that fall
// outside the screen are left out and the rest renormalised.
Linear blur(const Linear& in) {
    constexpr int kReach = 3;
    float weight[2 * kReach + 1];
    for (int d = -kReach; d <= kReach; ++d) weight[d + kReach] = std::exp(-0.5f * d * d);
    auto pass = [&](const Linear& from, bool across) {
        Linear to(from.size());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                LinearRgb sum{0, 0, 0};
                float total = 0;
                for (int d = -kReach; d <= kReach; ++d) {
                    const int sx = across ? x + d : x, sy = across ? y : y + d;
                    if (sx < 0 || sx >= kW || sy < 0 || sy >= kH) continue;
                    const float w = weight[d + kReach];
                    const LinearRgb& c = from[sy * kW + sx];
                    sum = {sum.r + w * c.r, sum.g + w * c.g, sum.b + w * c.b};
                    total += w;
                }
                to[y * kW + x] = {sum.r / total, sum.g / total, sum.b / total};
            }
        return to;
    };
    return pass(pass(in, true), false);
}

double blurredError(const Picture& picture, const ScreenGrid& grid, bool colour) {
    const Linear a = blur(pictureLight(picture, colour)), b = blur(screenLight(grid, colour));
    double sum = 0;
    for (int i = 0; i < kW * kH; ++i) {
        const double dr = a[i].r - b[i].r, dg = a[i].g - b[i].g, db = a[i].b - b[i].b;
        sum += colour ? (dr * dr + dg * dg + db * db) / 3 : dr * dr;
    }
    return std::sqrt(sum / (kW * kH));
}

// The median time of one conversion of the frame to its screen, in ms.
double conversionMs(const Picture& picture, const PixelArea& content, const ScreenOptions& options) {
    auto grid = std::make_unique<ScreenGrid>();
    std::vector<double> ms;
    for (int run = 0; run < 101; ++run) {
        const auto start = std::chrono::steady_clock::now();
        renderScreen(picture, content, options, *grid);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(ms.begin(), ms.begin() + 50, ms.end());
    return ms[50];
}

void writePng(const fs::path& path, int width, int height, const Rgb* pixels, int scale) {
    std::vector<Rgb> big(static_cast<std::size_t>(width) * scale * height * scale);
    for (int y = 0; y < height * scale; ++y)
        for (int x = 0; x < width * scale; ++x)
            big[static_cast<std::size_t>(y) * width * scale + x] = pixels[(y / scale) * width + x / scale];
    Magick::Image image(width * scale, height * scale, "RGB", Magick::CharPixel, big.data());
    image.depth(8);
    image.write("PNG:" + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    fs::path pictures;
    std::vector<std::string> photos;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc)
            pictures = argv[++i];
        else
            photos.push_back(argv[i]);
    }
    if (photos.empty()) {
        std::fprintf(stderr, "usage: %s [--pictures DIR] PHOTO...\n", argv[0]);
        return 2;
    }
    cli::initDecoder(argv[0]);
    if (!pictures.empty()) fs::create_directories(pictures);

    std::printf("%-12s %-11s %-18s | %10s %8s %8s | %9s %8s %8s | %8s %6s | %8s\n", "photo", "mode", "colours",
                "statements", "bytes", "stored", "optimised", "bytes", "stored", "error", "ratio", "ms");
    bool met = true;
    std::string missed;
    double worstDitherCost = 0;
    for (const std::string& path : photos) {
        auto picture = std::make_unique<Picture>();
        const auto loaded = cli::loadPicture(path, {cli::Resample::Box, Fit::Cover}, *picture);
        const std::string name = fs::path(path).stem().string();
        if (!loaded) {
            std::printf("%-12s cannot load: %s\n", name.c_str(), cli::describe(loaded.failure()).c_str());
            met = false;
            continue;
        }
        if (!pictures.empty()) writePng(pictures / (name + ".png"), kPictureWidth, kPictureHeight, picture->data(), 2);

        double anchor[2] = {0, 0}, anchorMs[2] = {0, 0};
        for (const Way& way : kWays) {
            const bool colour = way.mode == DisplayMode::Colour;
            const ScreenOptions options = optionsFor(way);
            auto grid = std::make_unique<ScreenGrid>();
            renderScreen(*picture, loaded->content, options, *grid);
            std::ostringstream plain, optimised;
            const int statements = writeProgram(plain, *grid);
            const int optimisedStatements = writeOptimisedProgram(optimised, *grid);
            const std::size_t stored = storedSize(programLines(rowStatements(*grid), false));
            const std::size_t optimisedStored = storedSize(programLines(optimiseStatements(*grid), false));
            const double error = blurredError(*picture, *grid, colour);
            const double ms = conversionMs(*picture, loaded->content, options);
            const bool isAnchor = way.dither == Dither::None && way.colours == ColourMatch::Rules;
            if (isAnchor) {
                anchor[colour] = error;
                anchorMs[colour] = ms;
            }
            const double ratio = anchor[colour] > 0 ? error / anchor[colour] : 1;
            const char* verdict = "";
            if (way.dither != Dither::None) {
                worstDitherCost = std::max(worstDitherCost, ms - anchorMs[colour]);
                const bool targeted = colour || way.dither == Dither::Atkinson;
                if (targeted && ratio > 0.5) {
                    verdict = "  ABOVE HALF";
                    met = false;
                    missed += " " + name + " " + way.name + ";";
                }
            }
            std::printf("%-12s %-11s %-18s | %10d %8zu %8zu | %9d %8zu %8zu | %8.4f %6.3f | %8.3f%s\n",
                        name.c_str(), colour ? "colour" : "monochrome", way.name, statements, plain.str().size(),
                        stored, optimisedStatements, optimised.str().size(), optimisedStored, error, ratio, ms,
                        verdict);
            if (!pictures.empty()) {
                auto preview = std::make_unique<PreviewImage>();
                renderPreview(*grid, *preview);
                writePng(pictures / (name + "-" + (colour ? "colour-" : "monochrome-") + way.name + ".png"),
                         kPreviewWidth, kPreviewHeight, preview->data(), 1);
            }
        }
    }
    std::printf("dithering adds at most %.3f ms to a conversion (target: 5 ms)\n", worstDitherCost);
    met = met && worstDitherCost <= 5.0;
    if (met)
        std::printf("every target met: Atkinson and the dithered nearest colours at most half the rules' error "
                    "on every photo\n");
    else
        std::printf("TARGET MISSED:%s\n", missed.empty() ? " dithering too slow" : missed.c_str());
    return met ? 0 : 1;
}
