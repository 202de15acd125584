#include "corpus_pictures.h"

#include <Magick++.h>

#include <cmath>
#include <functional>
#include <list>

#include "synthetic_photo.h"

namespace tavorin::bench {

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Every drawing is laid out on the 127 x 63 screen and scaled to the size
// asked for; at the screen size it is drawn without anti-aliasing, as pixel
// art would be.
struct Canvas {
    Magick::Image image;
    double scale;

    Canvas(int width, const char* background)
        : image(Magick::Geometry(width, width * 63 / 127), Magick::Color(background)),
          scale(width / 127.0) {
        const bool smooth = width > 127;
        image.strokeAntiAlias(smooth);
        image.antiAlias(smooth);
    }

    double operator()(double v) const { return v * scale; }

    void pen(const char* stroke, const char* fill, double width) {
        image.strokeColor(Magick::Color(stroke));
        image.fillColor(Magick::Color(fill));
        image.strokeWidth(std::max(1.0, width * scale));
    }
};

void lineArt(Canvas& c, const char* ink, const char* accent) {
    c.pen(ink, "none", 1);
    c.image.draw(Magick::DrawableRectangle(c(2), c(2), c(124), c(60)));
    for (int r = 6; r <= 24; r += 6) c.image.draw(Magick::DrawableCircle(c(30), c(31), c(30 + r), c(31)));
    for (int a = 0; a < 12; ++a) {
        const double t = a * 3.14159265 / 12;
        c.image.draw(Magick::DrawableLine(c(90), c(56), c(90 + 30 * std::cos(t)), c(56 - 30 * std::sin(t))));
    }
    c.pen(accent, "none", 1);
    Magick::CoordinateList wave;
    for (int x = 60; x <= 122; ++x) wave.emplace_back(c(x), c(12 + 7 * std::sin(x / 4.0)));
    c.image.draw(Magick::DrawablePolyline(wave));
    c.image.draw(Magick::DrawableLine(c(60), c(22), c(122), c(22)));
}

void text(Canvas& c, const char* ink, const char* accent) {
    c.image.font(kFont);
    c.image.strokeColor(Magick::Color("none"));
    c.image.fillColor(Magick::Color(ink));
    c.image.fontPointsize(c(13));
    c.image.draw(Magick::DrawableText(c(3), c(15), "GRAPH 65"));
    c.image.fontPointsize(c(10));
    c.image.draw(Magick::DrawableText(c(3), c(30), "Tavorin 1.0"));
    c.image.fillColor(Magick::Color(accent));
    c.image.fontPointsize(c(9));
    c.image.draw(Magick::DrawableText(c(3), c(44), "y=sin(x)+1/2"));
    c.image.draw(Magick::DrawableText(c(3), c(58), "Plot F-Line 127,63"));
}

void shapes(Canvas& c) {
    c.pen("black", "#2040a0", 1);
    c.image.draw(Magick::DrawableRectangle(c(4), c(4), c(40), c(30)));
    c.pen("#008000", "#40c040", 1);
    c.image.draw(Magick::DrawableEllipse(c(64), c(20), c(18), c(14), 0, 360));
    c.pen("#c06000", "#ff8040", 1);
    c.image.draw(Magick::DrawablePolygon({{c(90), c(58)}, {c(122), c(58)}, {c(106), c(30)}}));
    c.pen("black", "black", 1);
    c.image.draw(Magick::DrawableRectangle(c(10), c(40), c(60), c(44)));
    c.pen("#ff0000", "none", 2);
    c.image.draw(Magick::DrawableCircle(c(76), c(48), c(84), c(48)));
    c.pen("#00ff00", "#00ff00", 1);
    c.image.draw(Magick::DrawableRectangle(c(100), c(4), c(104), c(24)));
}

// Squares of cell x cell pixels, every other one black: the worst case for
// runs of either direction.
void pattern(Canvas& c, int cell) {
    const Magick::Color black("black");
    for (unsigned y = 0; y < c.image.rows(); ++y)
        for (unsigned x = 0; x < c.image.columns(); ++x)
            if ((x / cell + y / cell) % 2) c.image.pixelColor(x, y, black);
}

}  // namespace

std::vector<CorpusPicture> writeCorpus(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::vector<CorpusPicture> corpus;
    auto save = [&](Magick::Image& image, const std::string& name, const std::string& kind, const char* format,
                    int quality = 90) {
        const std::filesystem::path path = dir / (name + "." + format);
        image.quality(quality);
        image.write(path.string());
        corpus.push_back({name, kind, path});
    };
    auto drawn = [&](const std::string& name, const std::string& kind, int width, const char* background,
                     const char* format, const std::function<void(Canvas&)>& draw) {
        Canvas canvas(width, background);
        draw(canvas);
        save(canvas.image, name, kind, format);
    };

    drawn("drawing-127", "line art", 127, "white", "png", [](Canvas& c) { lineArt(c, "black", "black"); });
    drawn("drawing-508", "line art", 508, "white", "png", [](Canvas& c) { lineArt(c, "black", "black"); });
    drawn("drawing-1270", "line art", 1270, "white", "png", [](Canvas& c) { lineArt(c, "black", "black"); });
    drawn("blueprint-127", "line art", 127, "white", "bmp", [](Canvas& c) { lineArt(c, "#006000", "#ff6020"); });
    drawn("blueprint-1270", "line art", 1270, "#f0f0f0", "png", [](Canvas& c) { lineArt(c, "#006000", "#ff6020"); });
    drawn("text-127", "text", 127, "white", "png", [](Canvas& c) { text(c, "black", "black"); });
    drawn("text-1016", "text", 1016, "white", "png", [](Canvas& c) { text(c, "black", "#303030"); });
    drawn("text-colour-635", "text", 635, "#10204a", "png", [](Canvas& c) { text(c, "#ffa040", "#40d040"); });
    drawn("shapes-127", "shapes", 127, "white", "bmp", shapes);
    drawn("shapes-2540", "shapes", 2540, "white", "png", shapes);
    drawn("checker-1", "pattern", 127, "white", "png", [](Canvas& c) { pattern(c, 1); });
    drawn("checker-3", "pattern", 127, "white", "png", [](Canvas& c) { pattern(c, 3); });

    struct PhotoSize {
        int width, height;
        std::uint32_t seed;
        const char* format;
    };
    for (const PhotoSize p : {PhotoSize{127, 63, 11, "png"}, PhotoSize{640, 480, 12, "jpg"},
                              PhotoSize{1600, 1200, 13, "png"}, PhotoSize{2000, 1500, 14, "jpg"},
                              PhotoSize{4000, 3000, 15, "jpg"}}) {
        const synthetic::RgbImage rgb = synthetic::photo(p.width, p.height, p.seed);
        Magick::Image image(p.width, p.height, "RGB", Magick::CharPixel, rgb.rgb.data());
        save(image, "photo-" + std::to_string(p.width) + "x" + std::to_string(p.height), "photo", p.format);
    }
    return corpus;
}

}  // namespace tavorin::bench
