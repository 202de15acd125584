// The best picture within a size: how far the size search brings the
// perceptual error of the quality benchmark below the fixed options, on the
// quality benchmark's photos (fitted by cover, placed on the whole screen),
// in Monochrome and in Colour with the nearest colours. Sizes are bytes on
// the calculator.
// Targets:
//   at Atkinson's bytes (--dither atkinson --optimise), at most 0.5 of its
//   error (0.9 on near two-tone photos);
//   at Floyd-Steinberg's error (--optimise), at most 0.6 of its bytes;
//   --dither search at most 0.85 of Floyd-Steinberg's error, at no more bytes;
//   --max-size 4000 and 8000 (--optimise) at least 30 % below the error of
//   the best fixed option set that fits;
//   one search, its lambda bisection included, at most 1 s on one core.
// Each ratio is printed with its bound: the error floor (below) over the
// reference's error, under which no screen can go whatever its bytes.
// With --pictures DIR it also writes the error-against-bytes plot and a
// sheet of the screens.
//   bench_fit [--pictures DIR] PHOTO...
#include <Magick++.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "colour_space.h"
#include "image/load_picture.h"
#include "perceptual_error.h"
#include "screen_grid.h"
#include "screen_search.h"
#include "tavorin/tavorin.h"

using namespace tavorin;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";  // fonts-dejavu-core

struct Point {
    std::size_t bytes;
    double error;
};

struct Fixed {
    std::string name;
    Point point;
    bool optimised;
};

ScreenOptions screenOptions(DisplayMode mode, Dither dither, ColourMatch colours) {
    ScreenOptions o;
    o.mode = mode;
    o.placement = Placement::Screen;
    o.dither = dither;
    o.colours = colours;
    return o;
}

ScreenOptions withSearch(ScreenOptions o) {
    o.dither = Dither::Search;
    return o;
}

ProgramSettings plain(bool optimise) { return {ProgramFormat::Text, false, optimise}; }

// A near two-tone photo: under a third of its pixels between dark and light.
bool nearTwoTone(const Picture& picture) {
    int middle = 0;
    for (const Rgb& p : picture) {
        const float l = perceivedLightness(linearRgb(p));
        if (l > 0.2f && l < 0.8f) ++middle;
    }
    return middle < static_cast<int>(picture.size()) / 3;
}

// A bound under every screen's error. The blur's weights are positive and
// sum to one, so each blurred screen value is a mix of the cells' colours: it
// lies in their hull (an interval of lightness in Monochrome, a tetrahedron
// in Oklab in Colour). A blurred target outside the hull is at least its
// distance from the hull off.
double hullDistanceSquared(const LightValue& t, const std::vector<LightValue>& corners, int channels) {
    double best = INFINITY;
    const int n = static_cast<int>(corners.size());
    // The nearest point lies inside some face of the hull: try each set of
    // corners, project onto its affine span, and keep the projections whose
    // mix has no negative share.
    for (int set = 1; set < (1 << n); ++set) {
        std::vector<int> in;
        for (int i = 0; i < n; ++i)
            if (set >> i & 1) in.push_back(i);
        const int m = static_cast<int>(in.size()) - 1;  // directions from the first corner
        if (m > channels) continue;
        const LightValue& o = corners[in[0]];
        auto dir = [&](int a, int c) { return static_cast<double>(corners[in[a + 1]][c]) - o[c]; };
        double g[3][4] = {};  // the normal equations, augmented
        for (int a = 0; a < m; ++a) {
            for (int b = 0; b < m; ++b)
                for (int c = 0; c < channels; ++c) g[a][b] += dir(a, c) * dir(b, c);
            for (int c = 0; c < channels; ++c) g[a][m] += dir(a, c) * (static_cast<double>(t[c]) - o[c]);
        }
        bool singular = false;
        for (int a = 0; a < m && !singular; ++a) {
            int pivot = a;
            for (int r = a + 1; r < m; ++r)
                if (std::fabs(g[r][a]) > std::fabs(g[pivot][a])) pivot = r;
            singular = std::fabs(g[pivot][a]) < 1e-12;
            if (singular) break;
            for (int c = 0; c <= m; ++c) std::swap(g[a][c], g[pivot][c]);
            for (int r = 0; r < m; ++r)
                if (r != a) {
                    const double f = g[r][a] / g[a][a];
                    for (int c = a; c <= m; ++c) g[r][c] -= f * g[a][c];
                }
        }
        if (singular) continue;
        double share[3] = {}, first = 1;
        bool inside = true;
        for (int a = 0; a < m; ++a) {
            share[a] = g[a][m] / g[a][a];
            first -= share[a];
            inside = inside && share[a] >= -1e-9;
        }
        if (!inside || first < -1e-9) continue;
        double d2 = 0;
        for (int c = 0; c < channels; ++c) {
            double p = o[c];
            for (int a = 0; a < m; ++a) p += share[a] * dir(a, c);
            d2 += (t[c] - p) * (t[c] - p);
        }
        best = std::min(best, d2);
    }
    return best;
}

double errorFloor(const ErrorModel& model, const LightMap& target) {
    const LightMap blurred = model.blurredDifference(target, LightMap(kMapCells, LightValue{0, 0, 0}));
    std::vector<LightValue> corners;
    for (ColourCode c = kBlank; c < (model.channels() == 3 ? 4 : 2); ++c) corners.push_back(model.cellValue(c));
    double sum = 0;
    for (const LightValue& t : blurred) sum += hullDistanceSquared(t, corners, model.channels());
    return model.errorFromSum(sum);
}

// Each search's processor time, with what it searched.
struct Timed {
    double ms;
    std::string what;
};
std::vector<Timed> searchMs;
std::string searching;  // the photo and mode being searched

struct Searched {
    std::unique_ptr<Screen> screen = std::make_unique<Screen>();
    Point point;
};

Searched search(const Picture& picture, const ScreenOptions& options, const ProgramSettings& settings,
                std::optional<std::size_t> size) {
    Searched s;
    // Processor time of this thread: the machine may be busy with other work.
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    const ScreenFit fit = renderScreen(picture, kWholePicture, options, settings, size, *s.screen);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    searchMs.push_back({(end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6,
                        searching + (settings.optimise ? " --optimise" : "") +
                            (size ? " --max-size " + std::to_string(*size) : " --dither search")});
    s.point = {fit.storedSize, fit.error};
    return s;
}

// ---- Pictures ------------------------------------------------------------

std::vector<Rgb> previewPixels(const Screen& screen) {
    auto preview = std::make_unique<PreviewImage>();
    renderPreview(screen, *preview);
    return {preview->begin(), preview->end()};
}

// Rows of equal tiles, each with a caption under it.
class Sheet {
public:
    Sheet(int columns, int tileWidth, int tileHeight) : columns_(columns), w_(tileWidth), h_(tileHeight) {}
    void add(const std::vector<Rgb>& pixels, int width, int height, const std::string& caption) {
        tiles_.push_back({pixels, width, height, caption});
    }
    void write(const fs::path& path) const {
        const int rows = (static_cast<int>(tiles_.size()) + columns_ - 1) / columns_;
        constexpr int kCaption = 16, kGap = 6;
        Magick::Image sheet(Magick::Geometry(columns_ * (w_ + kGap), rows * (h_ + kCaption + kGap)), "white");
        for (std::size_t i = 0; i < tiles_.size(); ++i) {
            const Tile& t = tiles_[i];
            Magick::Image tile(t.width, t.height, "RGB", Magick::CharPixel, t.pixels.data());
            if (t.width != w_ || t.height != h_) tile.sample(Magick::Geometry(w_, h_));
            const int x = static_cast<int>(i % columns_) * (w_ + kGap), y = static_cast<int>(i / columns_) * (h_ + kCaption + kGap);
            sheet.composite(tile, x, y, Magick::OverCompositeOp);
            sheet.font(kFont);
            sheet.fontPointsize(11);
            sheet.fillColor("black");
            sheet.draw(Magick::DrawableText(x + 2, y + h_ + 12, t.caption));
        }
        sheet.depth(8);
        sheet.write("PNG:" + path.string());
    }

private:
    struct Tile {
        std::vector<Rgb> pixels;
        int width, height;
        std::string caption;
    };
    int columns_, w_, h_;
    std::vector<Tile> tiles_;
};

// Error against bytes (logarithmic), one panel a mode: each photo's search
// curve as a line, its fixed options as dots of the same colour.
struct Curve {
    std::string photo;
    std::vector<Point> search;
    std::vector<Fixed> fixed;
};

void writePlot(const fs::path& path, const std::vector<Curve> (&curves)[2]) {
    constexpr int kPanelW = 520, kPanelH = 360, kLeft = 60, kBottom = 40, kTop = 30, kRight = 20;
    constexpr double kMinBytes = 1000, kMaxBytes = 100000;
    double maxError = 0;
    for (const auto& mode : curves)
        for (const Curve& c : mode) {
            for (const Point& p : c.search) maxError = std::max(maxError, p.error);
            for (const Fixed& f : c.fixed) maxError = std::max(maxError, f.point.error);
        }
    maxError = std::ceil(maxError * 20) / 20;
    const char* colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f"};
    Magick::Image plot(Magick::Geometry(2 * kPanelW, kPanelH), "white");
    plot.font(kFont);
    plot.fontPointsize(12);
    for (int m = 0; m < 2; ++m) {
        const int ox = m * kPanelW;
        const int plotW = kPanelW - kLeft - kRight, plotH = kPanelH - kTop - kBottom;
        auto X = [&](double bytes) {
            const double b = std::clamp(bytes, kMinBytes, kMaxBytes);
            return ox + kLeft + plotW * std::log(b / kMinBytes) / std::log(kMaxBytes / kMinBytes);
        };
        auto Y = [&](double error) { return kTop + plotH * (1 - error / maxError); };
        std::list<Magick::Drawable> d;
        d.push_back(Magick::DrawableStrokeColor("black"));
        d.push_back(Magick::DrawableFillColor("none"));
        d.push_back(Magick::DrawableRectangle(ox + kLeft, kTop, ox + kLeft + plotW, kTop + plotH));
        for (double b : {1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0, 100000.0}) {
            d.push_back(Magick::DrawableLine(X(b), kTop + plotH, X(b), kTop + plotH + 4));
        }
        for (double e = 0; e <= maxError + 1e-9; e += 0.05) d.push_back(Magick::DrawableLine(ox + kLeft - 4, Y(e), ox + kLeft, Y(e)));
        plot.draw(d);
        std::list<Magick::Drawable> text;
        text.push_back(Magick::DrawableFillColor("black"));
        text.push_back(Magick::DrawableText(ox + kLeft, 18, m == 0 ? "Monochrome (--optimise)" : "Colour, nearest colours (--optimise)"));
        for (double b : {1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0, 100000.0}) {
            char label[16];
            std::snprintf(label, sizeof label, "%gk", b / 1000);
            text.push_back(Magick::DrawableText(X(b) - 8, kTop + plotH + 17, label));
        }
        for (double e = 0; e <= maxError + 1e-9; e += 0.05) {
            char label[16];
            std::snprintf(label, sizeof label, "%.2f", e);
            text.push_back(Magick::DrawableText(ox + kLeft - 36, Y(e) + 4, label));
        }
        text.push_back(Magick::DrawableText(ox + kLeft + plotW / 2 - 90, kPanelH - 6, "bytes on the calculator (log)"));
        plot.draw(text);
        for (std::size_t i = 0; i < curves[m].size(); ++i) {
            const Curve& c = curves[m][i];
            std::list<Magick::Drawable> g;
            g.push_back(Magick::DrawableStrokeColor(colours[i % 8]));
            g.push_back(Magick::DrawableStrokeWidth(2));
            g.push_back(Magick::DrawableFillColor("none"));
            for (std::size_t k = 1; k < c.search.size(); ++k)
                g.push_back(Magick::DrawableLine(X(c.search[k - 1].bytes), Y(c.search[k - 1].error), X(c.search[k].bytes),
                                                 Y(c.search[k].error)));
            g.push_back(Magick::DrawableFillColor(colours[i % 8]));
            for (const Fixed& f : c.fixed) {
                if (f.optimised)
                    g.push_back(Magick::DrawableCircle(X(f.point.bytes), Y(f.point.error), X(f.point.bytes) + 4, Y(f.point.error)));
                else
                    g.push_back(Magick::DrawableRectangle(X(f.point.bytes) - 3, Y(f.point.error) - 3, X(f.point.bytes) + 3,
                                                          Y(f.point.error) + 3));
            }
            plot.draw(g);
            std::list<Magick::Drawable> legend;
            legend.push_back(Magick::DrawableFillColor(colours[i % 8]));
            legend.push_back(Magick::DrawableText(ox + kPanelW - kRight - 110, kTop + 16 + 15 * static_cast<double>(i), c.photo));
            plot.draw(legend);
        }
        std::list<Magick::Drawable> key;
        key.push_back(Magick::DrawableFillColor("black"));
        key.push_back(Magick::DrawableText(ox + kLeft + 8, kTop + plotH - 10,
                                           "lines: the search; dots: fixed options (--optimise), squares: without"));
        plot.draw(key);
    }
    plot.depth(8);
    plot.write("PNG:" + path.string());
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
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    cli::initDecoder(argv[0]);
    Magick::InitializeMagick(argv[0]);
    if (!pictures.empty()) fs::create_directories(pictures);

    std::string missed;
    auto verdict = [&](bool ok, const std::string& what) {
        if (!ok) missed += " " + what + ";";
        return ok ? "" : "  MISSED";
    };
    std::vector<Curve> curves[2];
    Sheet sheets[2] = {Sheet(8, kPreviewWidth, kPreviewHeight), Sheet(8, kPreviewWidth, kPreviewHeight)};

    for (const std::string& path : photos) {
        auto picture = std::make_unique<Picture>();
        const auto loaded = cli::loadPicture(path, {cli::Resample::Box, Fit::Cover}, *picture);
        const std::string name = fs::path(path).stem().string();
        if (!loaded) {
            std::printf("%s: cannot load: %s\n", name.c_str(), cli::describe(loaded.failure()).c_str());
            missed += " " + name + " not loaded;";
            continue;
        }
        const bool twoTone = nearTwoTone(*picture);
        for (const DisplayMode mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
            const bool colour = mode == DisplayMode::Colour;
            const char* modeName = colour ? "colour" : "monochrome";
            const ErrorModel model(mode, Light::Perceptual);
            const LightMap target = model.targetMap(*picture, Placement::Screen);
            searching = name + " " + modeName;
            // The ratios below which no screen reaches are printed as bounds.
            const double floor = errorFloor(model, target);
            std::printf("\n%s, %s%s: no screen's error is below %.4f (tones outside the mixes of its colours)\n",
                        name.c_str(), modeName, twoTone ? " (near two-tone)" : "", floor);

            // The fixed option sets, each plain and optimised.
            Curve curve{name, {}, {}};
            struct Way {
                const char* name;
                Dither dither;
                ColourMatch colours;
            };
            const std::vector<Way> ways =
                colour ? std::vector<Way>{{"rules", Dither::None, ColourMatch::Rules},
                                          {"nearest", Dither::None, ColourMatch::Nearest},
                                          {"atkinson", Dither::Atkinson, ColourMatch::Nearest},
                                          {"floyd-steinberg", Dither::FloydSteinberg, ColourMatch::Nearest}}
                       : std::vector<Way>{{"threshold", Dither::None, ColourMatch::Rules},
                                          {"atkinson", Dither::Atkinson, ColourMatch::Rules},
                                          {"floyd-steinberg", Dither::FloydSteinberg, ColourMatch::Rules}};
            Point atkinsonOpt{}, fsOpt{}, fsPlain{};
            std::vector<Rgb> atkinsonPixels, fsPixels;
            for (const Way& w : ways) {
                auto grid = std::make_unique<ScreenGrid>();
                renderScreen(*picture, kWholePicture, screenOptions(mode, w.dither, w.colours), *grid);
                const double error = model.error(target, *grid);
                for (const bool optimise : {false, true}) {
                    const Point p{programSize(*grid, plain(optimise)), error};
                    curve.fixed.push_back({std::string(w.name) + (optimise ? " --optimise" : ""), p, optimise});
                    std::printf("  fixed %-28s %7zu bytes  error %.4f\n", curve.fixed.back().name.c_str(), p.bytes, p.error);
                    if (w.dither == Dither::Atkinson && optimise) atkinsonOpt = p;
                    if (w.dither == Dither::FloydSteinberg) (optimise ? fsOpt : fsPlain) = p;
                }
                if (w.dither == Dither::Atkinson) atkinsonPixels = previewPixels(screenOf(*grid));
                if (w.dither == Dither::FloydSteinberg) fsPixels = previewPixels(screenOf(*grid));
            }
            const ScreenOptions nearest = screenOptions(mode, Dither::FloydSteinberg, ColourMatch::Nearest);

            // The curve: the search with --optimise at a ladder of sizes.
            for (const std::size_t size : {1500, 2000, 3000, 4000, 6000, 8000, 12000, 16000, 24000, 32000, 48000})
                curve.search.push_back(search(*picture, withSearch(nearest), plain(true), size).point);

            // At Atkinson's bytes.
            const Searched atAtkinson = search(*picture, withSearch(nearest), plain(true), atkinsonOpt.bytes);
            const double atkRatio = atAtkinson.point.error / atkinsonOpt.error;
            const double atkTarget = twoTone ? 0.9 : 0.5;
            std::printf("  at Atkinson's %zu bytes: %zu bytes, error %.4f = %.3f of Atkinson's (target %.1f, bound %.3f)%s\n",
                        atkinsonOpt.bytes, atAtkinson.point.bytes, atAtkinson.point.error, atkRatio, atkTarget,
                        floor / atkinsonOpt.error,
                        verdict(atkRatio <= atkTarget, name + " " + modeName + " at Atkinson's bytes"));

            // At Floyd-Steinberg's error: the bytes the curve needs to reach it.
            double fsBytes = 0;
            for (std::size_t k = 0; k < curve.search.size(); ++k) {
                if (curve.search[k].error > fsOpt.error) continue;
                if (k == 0) {
                    fsBytes = static_cast<double>(curve.search[0].bytes);
                } else {
                    const Point a = curve.search[k - 1], b = curve.search[k];
                    const double f = (a.error - fsOpt.error) / (a.error - b.error);
                    fsBytes = std::exp(std::log(double(a.bytes)) + f * (std::log(double(b.bytes)) - std::log(double(a.bytes))));
                }
                break;
            }
            // The curve's estimate, between two of its sizes, is only a
            // guide; the target is judged by a search at 0.6 of the bytes.
            const double fsRatio = fsBytes > 0 ? fsBytes / static_cast<double>(fsOpt.bytes) : INFINITY;
            const std::size_t fsBudget = fsOpt.bytes * 6 / 10;
            const Searched atFsShare = search(*picture, withSearch(nearest), plain(true), fsBudget);
            std::printf("  at Floyd-Steinberg's error %.4f (%zu bytes): the curve reaches it at about %.0f bytes = %.3f of its bytes; "
                        "at 0.6 of them (%zu) the search's error is %.4f (target: at most Floyd-Steinberg's)%s\n",
                        fsOpt.error, fsOpt.bytes, fsBytes, fsRatio, fsBudget, atFsShare.point.error,
                        verdict(atFsShare.point.error <= fsOpt.error, name + " " + modeName + " at Floyd-Steinberg's error"));

            // --dither search, the plain program.
            const Searched dithered = search(*picture, withSearch(nearest), plain(false), std::nullopt);
            const double searchRatio = dithered.point.error / fsPlain.error;
            std::printf("  --dither search: %zu bytes (Floyd-Steinberg %zu), error %.4f = %.3f of its (target 0.85, bound %.3f)%s\n",
                        dithered.point.bytes, fsPlain.bytes, dithered.point.error, searchRatio, floor / fsPlain.error,
                        verdict(searchRatio <= 0.85 && dithered.point.bytes <= fsPlain.bytes,
                                name + " " + modeName + " --dither search"));

            // --max-size 4000 and 8000 against the best fixed set that fits.
            std::vector<Rgb> sizedPixels[2];
            int k = 0;
            for (const std::size_t size : {std::size_t{8000}, std::size_t{4000}}) {
                const Searched sized = search(*picture, withSearch(nearest), plain(true), size);
                const Fixed* bestFixed = nullptr;
                for (const Fixed& f : curve.fixed)
                    if (f.point.bytes <= size && (!bestFixed || f.point.error < bestFixed->point.error)) bestFixed = &f;
                const double fixedError = bestFixed ? bestFixed->point.error : model.error(target, ScreenGrid{});
                const double ratio = sized.point.error / fixedError;
                std::printf("  --max-size %zu: %zu bytes, error %.4f; best fixed that fits: %s, error %.4f; %.3f of it (target 0.7, bound %.3f)%s\n",
                            size, sized.point.bytes, sized.point.error, bestFixed ? bestFixed->name.c_str() : "blank",
                            fixedError, ratio, floor / fixedError, verdict(ratio <= 0.7, name + " " + modeName + " --max-size " + std::to_string(size)));
                sizedPixels[k++] = previewPixels(*sized.screen);
            }

            if (!pictures.empty()) {
                std::vector<Rgb> photo(picture->begin(), picture->end());
                Sheet& sheet = sheets[colour];
                sheet.add(photo, kPictureWidth, kPictureHeight, name);
                sheet.add(fsPixels, kPreviewWidth, kPreviewHeight, "Floyd-St. " + std::to_string(fsOpt.bytes));
                sheet.add(atkinsonPixels, kPreviewWidth, kPreviewHeight, "Atkinson " + std::to_string(atkinsonOpt.bytes));
                sheet.add(previewPixels(*dithered.screen), kPreviewWidth, kPreviewHeight, "search " + std::to_string(dithered.point.bytes));
                sheet.add(previewPixels(*atAtkinson.screen), kPreviewWidth, kPreviewHeight, "search " + std::to_string(atAtkinson.point.bytes));
                sheet.add(previewPixels(*atFsShare.screen), kPreviewWidth, kPreviewHeight, "search " + std::to_string(atFsShare.point.bytes));
                sheet.add(sizedPixels[0], kPreviewWidth, kPreviewHeight, "search 8000");
                sheet.add(sizedPixels[1], kPreviewWidth, kPreviewHeight, "search 4000");
            }
            curves[colour].push_back(std::move(curve));
        }
    }

    std::vector<Timed> ms = searchMs;
    std::sort(ms.begin(), ms.end(), [](const Timed& a, const Timed& b) { return a.ms < b.ms; });
    const double median = ms.empty() ? 0 : ms[ms.size() / 2].ms, worst = ms.empty() ? 0 : ms.back().ms;
    std::printf("\none search (lambda bisection included), processor time on one core, %zu searches: median %.0f ms, maximum %.0f ms (target 1000 ms)%s\n",
                ms.size(), median, worst, verdict(worst <= 1000, "search time"));
    std::printf("the slowest:");
    for (std::size_t k = ms.size(); k > 0 && k + 5 > ms.size(); --k) std::printf(" %s %.0f ms;", ms[k - 1].what.c_str(), ms[k - 1].ms);
    std::printf("\n");
    if (!pictures.empty()) {
        writePlot(pictures / "fit-curve.png", curves);
        sheets[0].write(pictures / "fit-sheet-monochrome.png");
        sheets[1].write(pictures / "fit-sheet-colour.png");
        std::printf("wrote %s, fit-sheet-monochrome.png, fit-sheet-colour.png\n", (pictures / "fit-curve.png").c_str());
    }
    if (missed.empty()) {
        std::printf("every target met\n");
        return 0;
    }
    std::printf("TARGETS MISSED:%s\n", missed.c_str());
    return 1;
}
