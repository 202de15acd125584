// How near the screen comes to a photo, as people see it: for each photo
// and each way of choosing colours, the share of ink and its target, the
// perceptual error (perceived lightness, Oklab in Colour, of the photo and
// of the screen, both blurred by one cell, compared; core/internal/
// perceptual_error.h), the linear-light figure of earlier releases beside
// it, and the statements and bytes on the calculator of the program. Each
// photo is fitted by cover and placed on the whole screen; the presets use
// their own settings. With --sheet, every screen goes into one PNG, a row
// for each photo, to be looked at.
// Ink share: the share of cells that are not blank. Its target is the share
// that makes the screen as light as the photo looks: the mean over the
// pixels of (1 - L) / (1 - L_ink), clamped to 0..1, L each pixel's
// lightness (Oklab's in Colour) and L_ink that of the ink (in Colour the
// mean lightness of the inks the screen uses).
// Targets, on every photo: without tone, the ink share of each dither within
// 5 points of its target; the perceptual error of each dither in perceived
// lightness at most 0.7 times that of the same dither in linear light; the
// photo preset's program under 60,000 bytes on the calculator in Colour and
// 30,000 in Monochrome; dithering adds at most 5 ms to a conversion.
//   bench_quality [--pictures DIR] [--sheet FILE.png] PHOTO...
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
#include "perceptual_error.h"
#include "program.h"
#include "screen_grid.h"
#include "tavorin/tavorin.h"

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

struct Way {
    const char* name;
    PictureSettings settings;
    bool preset = false;
};

PictureSettings settings(DisplayMode mode, Dither dither, Light light = Light::Perceptual,
                         ColourMatch colours = ColourMatch::Rules, bool automaticTone = false) {
    PictureSettings s;
    s.fit = Fit::Cover;
    s.screen.mode = mode;
    s.screen.placement = Placement::Screen;
    s.screen.dither = dither;
    s.screen.light = light;
    s.screen.colours = dither != Dither::None ? ColourMatch::Nearest : colours;
    s.screen.tone.automatic = automaticTone;
    return s;
}

constexpr DisplayMode kMono = DisplayMode::Monochrome, kColour = DisplayMode::Colour;
const Way kWays[] = {
    {"threshold", settings(kMono, Dither::None)},
    {"atkinson", settings(kMono, Dither::Atkinson)},
    {"floyd-steinberg", settings(kMono, Dither::FloydSteinberg)},
    {"atkinson linear", settings(kMono, Dither::Atkinson, Light::Linear)},
    {"floyd-st. linear", settings(kMono, Dither::FloydSteinberg, Light::Linear)},
    {"f-s tone auto", settings(kMono, Dither::FloydSteinberg, Light::Perceptual, ColourMatch::Rules, true)},
    {"preset photo", presetSettings(Preset::Photo, kMono), true},
    {"rules", settings(kColour, Dither::None)},
    {"nearest", settings(kColour, Dither::None, Light::Perceptual, ColourMatch::Nearest)},
    {"atkinson", settings(kColour, Dither::Atkinson)},
    {"floyd-steinberg", settings(kColour, Dither::FloydSteinberg)},
    {"atkinson linear", settings(kColour, Dither::Atkinson, Light::Linear)},
    {"floyd-st. linear", settings(kColour, Dither::FloydSteinberg, Light::Linear)},
    {"atk tone auto", settings(kColour, Dither::Atkinson, Light::Perceptual, ColourMatch::Rules, true)},
    {"preset photo", presetSettings(Preset::Photo, kColour), true},
};

// The share of screen cells that are not blank, and its target.
struct InkShare {
    double share, target;
};

InkShare inkShare(const Picture& picture, const ScreenGrid& grid, DisplayMode mode) {
    const ErrorModel model(mode, Light::Perceptual);
    const LightMap target = model.targetMap(picture, Placement::Screen);
    const ColourCode inks = mode == kColour ? kOrange : kBlue;
    double darkest = 1, inkLightness = 0;
    for (ColourCode code = kBlue; code <= inks; ++code) darkest = std::min<double>(darkest, model.cellValue(code)[0]);
    int inked = 0;
    for (int x = 1; x <= kScreenColumns; ++x)
        for (int y = 1; y <= kScreenRows; ++y)
            if (grid[x][y] != kBlank) {
                ++inked;
                inkLightness += model.cellValue(grid[x][y])[0];
            }
    inkLightness = inked > 0 ? inkLightness / inked : darkest;
    // The screen is as light as the photo when the inks' share makes up for
    // the photo's mean lightness, none counted darker than the darkest ink.
    const double blank = model.cellValue(kBlank)[0];
    double mean = 0;
    for (const LightValue& v : target) mean += std::clamp<double>(v[0], darkest, blank);
    mean /= static_cast<double>(kMapCells);
    return {inked / static_cast<double>(kMapCells), std::clamp((blank - mean) / (blank - inkLightness), 0.0, 1.0)};
}

// The error of a screen against the frame it shows, in both lights.
struct Errors {
    double perceptual, linear;
};

Errors errorsOf(const Picture& picture, const ScreenGrid& grid, DisplayMode mode) {
    const ErrorModel perceived(mode, Light::Perceptual), linear(mode, Light::Linear);
    return {perceived.error(perceived.targetMap(picture, Placement::Screen), grid),
            linear.error(linear.targetMap(picture, Placement::Screen), grid)};
}

// The median time of one conversion of the frame to its screen, in ms.
double conversionMs(const Picture& picture, const PixelArea& content, const ScreenOptions& options) {
    auto screen = std::make_unique<Screen>();
    std::vector<double> ms;
    for (int run = 0; run < 101; ++run) {
        const auto start = std::chrono::steady_clock::now();
        renderScreen(picture, content, options, *screen);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(ms.begin(), ms.begin() + 50, ms.end());
    return ms[50];
}

// One row of pictures for each photo, 256 x 128 each with a gap of 4.
class Sheet {
public:
    static constexpr int kGap = 4, kCellWidth = kPreviewWidth + kGap, kCellHeight = kPreviewHeight + kGap;

    void startRow() { rows_.emplace_back(); }
    // The frame as shown at twice its size, then each screen's preview.
    void addFrame(const Picture& picture) {
        std::vector<Rgb> cell(kPreviewWidth * kPreviewHeight, Rgb{255, 255, 255});
        for (int y = 0; y < 2 * kPictureHeight; ++y)
            for (int x = 0; x < 2 * kPictureWidth; ++x)
                cell[(y + 1) * kPreviewWidth + x + 1] = picture[(y / 2) * kPictureWidth + x / 2];
        rows_.back().push_back(std::move(cell));
    }
    void addScreen(const Screen& screen) {
        auto preview = std::make_unique<PreviewImage>();
        renderPreview(screen, *preview);
        rows_.back().emplace_back(preview->begin(), preview->end());
    }
    void write(const fs::path& path) const {
        std::size_t columns = 0;
        for (const auto& row : rows_) columns = std::max(columns, row.size());
        if (columns == 0) return;
        const int width = static_cast<int>(columns) * kCellWidth - kGap;
        const int height = static_cast<int>(rows_.size()) * kCellHeight - kGap;
        std::vector<Rgb> pixels(static_cast<std::size_t>(width) * height, Rgb{255, 255, 255});
        for (std::size_t r = 0; r < rows_.size(); ++r)
            for (std::size_t c = 0; c < rows_[r].size(); ++c)
                for (int y = 0; y < kPreviewHeight; ++y)
                    for (int x = 0; x < kPreviewWidth; ++x)
                        pixels[(r * kCellHeight + y) * width + c * kCellWidth + x] = rows_[r][c][y * kPreviewWidth + x];
        Magick::Image image(width, height, "RGB", Magick::CharPixel, pixels.data());
        image.depth(8);
        image.write("PNG:" + path.string());
    }

private:
    std::vector<std::vector<std::vector<Rgb>>> rows_;
};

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
    fs::path pictures, sheetPath, presetSheetPath;
    std::vector<std::string> photos;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc)
            pictures = argv[++i];
        else if (std::strcmp(argv[i], "--sheet") == 0 && i + 1 < argc)
            sheetPath = argv[++i];
        else if (std::strcmp(argv[i], "--preset-sheet") == 0 && i + 1 < argc)
            presetSheetPath = argv[++i];
        else
            photos.push_back(argv[i]);
    }
    if (photos.empty()) {
        std::fprintf(stderr, "usage: %s [--pictures DIR] [--sheet FILE.png] [--preset-sheet FILE.png] PHOTO...\n",
                     argv[0]);
        return 2;
    }
    cli::initDecoder(argv[0]);
    if (!pictures.empty()) fs::create_directories(pictures);

    std::printf("sheet columns: photo");
    for (const Way& way : kWays)
        std::printf(", %s %s", way.settings.screen.mode == kColour ? "colour" : "monochrome", way.name);
    std::printf("\npreset sheet columns: photo, monochrome floyd-steinberg linear (earlier releases), monochrome "
                "preset photo, colour floyd-steinberg linear (earlier releases), colour preset photo\n\n");
    std::printf("%-9s %-4s %-16s | %5s %6s | %10s %8s | %6s %7s %7s | %7s %7s | %6s\n", "photo", "mode", "way",
                "ink", "target", "perceptual", "linear", "stmts", "bytes", "stored", "opt.st", "stored", "ms");
    bool met = true;
    std::string missed;
    double worstDitherCost = 0;
    Sheet sheet, presetSheet;
    for (const std::string& path : photos) {
        const std::string name = fs::path(path).stem().string();
        sheet.startRow();
        presetSheet.startRow();
        double anchorMs[2] = {0, 0};
        std::vector<std::pair<std::string, double>> perceptualErrors;  // "mode/way" -> error
        bool first = true;
        for (const Way& way : kWays) {
            const PictureSettings& set = way.settings;
            const bool colour = set.screen.mode == kColour;
            auto picture = std::make_unique<Picture>();
            const auto loaded = cli::loadPicture(path, {cli::Resample::Box, set.fit}, *picture);
            if (!loaded) {
                std::printf("%-9s cannot load: %s\n", name.c_str(), cli::describe(loaded.failure()).c_str());
                met = false;
                break;
            }
            if (first) {
                if (!pictures.empty())
                    writePng(pictures / (name + ".png"), kPictureWidth, kPictureHeight, picture->data(), 2);
                sheet.addFrame(*picture);
                presetSheet.addFrame(*picture);
                first = false;
            }
            // The screen as the command line renders it, and in the grid
            // that the error model and the optimiser read.
            auto screen = std::make_unique<Screen>();
            renderScreen(*picture, loaded->content, set.screen, *screen);
            auto grid = std::make_unique<ScreenGrid>();
            gridOf(*screen, *grid);
            const ProgramFile plain = makeProgramFile(*screen, {});
            const int statements = plain.statements;
            const std::size_t stored = storedSize(programLines(rowStatements(*grid), false));
            const std::size_t optimisedStored = storedSize(programLines(optimiseStatements(*grid), false));
            const Errors errors = errorsOf(*picture, *grid, set.screen.mode);
            const InkShare ink = inkShare(*picture, *grid, set.screen.mode);
            const double ms = conversionMs(*picture, loaded->content, set.screen);
            const bool dithered = set.screen.dither != Dither::None;
            const bool tone = !set.screen.tone.changesNothing();
            std::string verdict;
            auto miss = [&](const std::string& what, const std::string& wayName) {
                verdict += "  " + what;
                met = false;
                missed += " " + name + " " + (colour ? "colour " : "monochrome ") + wayName + " (" + what + ");";
            };
            if (!dithered && !tone && set.screen.colours == ColourMatch::Rules) anchorMs[colour] = ms;
            if (dithered) worstDitherCost = std::max(worstDitherCost, ms - anchorMs[colour]);
            const std::string key = std::string(colour ? "c/" : "m/") + (set.screen.dither == Dither::Atkinson ? "a" : "f");
            if (dithered && !tone && !way.preset) {
                // The linear-light ways come after the perceptual ones they anchor.
                if (set.screen.light == Light::Perceptual) {
                    if (std::fabs(ink.share - ink.target) > 0.05) miss("ink off target", way.name);
                    perceptualErrors.emplace_back(key, errors.perceptual);
                } else {
                    double ratio = 0;
                    for (const auto& [k, e] : perceptualErrors)
                        if (k == key) ratio = e / errors.perceptual;
                    const std::string ratioText = std::to_string(ratio).substr(0, 4);
                    verdict += "  perceived/linear " + ratioText;
                    if (ratio > 0.7)
                        miss("perceptual error " + ratioText + "x linear light's",
                             set.screen.dither == Dither::Atkinson ? "atkinson" : "floyd-steinberg");
                }
            }
            const std::size_t presetStored = set.optimise ? optimisedStored : stored;
            if (way.preset && presetStored >= (colour ? 60000u : 30000u)) miss("too large for the calculator", way.name);
            std::printf("%-9s %-4s %-16s | %5.3f %6.3f | %10.4f %8.4f | %6d %7zu %7zu | %7zu %7s | %6.3f%s\n",
                        name.c_str(), colour ? "col" : "mono", way.name, ink.share, ink.target, errors.perceptual,
                        errors.linear, statements, plain.bytes.size(), stored, optimisedStored,
                        way.preset ? "<- used" : "", ms, verdict.c_str());
            sheet.addScreen(*screen);
            const bool earlier = set.screen.light == Light::Linear && set.screen.dither == Dither::FloydSteinberg;
            if (earlier || way.preset) presetSheet.addScreen(*screen);
            if (!pictures.empty()) {
                std::string file = name + (colour ? "-colour-" : "-monochrome-") + way.name + ".png";
                std::replace(file.begin(), file.end(), ' ', '-');
                auto preview = std::make_unique<PreviewImage>();
                renderPreview(*screen, *preview);
                writePng(pictures / file, kPreviewWidth, kPreviewHeight, preview->data(), 1);
            }
        }
    }
    if (!sheetPath.empty()) sheet.write(sheetPath);
    if (!presetSheetPath.empty()) presetSheet.write(presetSheetPath);
    std::printf("dithering adds at most %.3f ms to a conversion (target: 5 ms)\n", worstDitherCost);
    met = met && worstDitherCost <= 5.0;
    if (met)
        std::printf("every target met: ink shares within 5 points, perceptual error at most 0.7x linear light's, "
                    "the preset's programs fit\n");
    else
        std::printf("TARGET MISSED:%s\n", missed.empty() ? " dithering too slow" : missed.c_str());
    return met ? 0 : 1;
}
